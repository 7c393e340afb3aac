/*
 * Builds and drives the dialog that stands over the main window during a run: a label naming the
 * current file, a bar of files done, and a Cancel button. The run calls showFile before each file
 * and reads cancelled(). Cancel and the close box both reach reject, which only sets the flag and
 * changes the button, so the dialog stays open until its owner closes it.
 */
#include "app/RunProgress.h"

#include "shell/Conventions.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

RunProgress::RunProgress(QWidget* mainWindow)
    : QDialog(mainWindow), fileLabel(new QLabel(this)), bar(new QProgressBar(this)),
      cancelButton(new QPushButton(QStringLiteral("Cancel"), this))
{
    setWindowTitle(QStringLiteral("Tallowmere Software"));
    setWindowModality(Qt::WindowModal);
    setFont(windowFont());
    setMinimumWidth(420);
    fileLabel->setTextFormat(Qt::PlainText);
    fileLabel->setWordWrap(true);
    cancelButton->setFont(buttonFont());
    bar->setAccessibleName(QStringLiteral("Files replaced"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fileLabel);
    layout->addWidget(bar);
    layout->addWidget(cancelButton, 0, Qt::AlignRight);
    connect(cancelButton, &QPushButton::clicked, this, &RunProgress::reject);
    nameControls({{fileLabel, "fileLabel"}, {bar, "bar"}, {cancelButton, "cancelButton"}});
}

void RunProgress::showFile(qsizetype done, qsizetype total, const QString& path)
{
    // done counts finished files, so the label shows the file now starting: with done 0 and total
    // 3 it reads "file 1 of 3" while the bar stands at 0 of 3.
    fileLabel->setText(
        QStringLiteral("Replacing in file %1 of %2:\n%3").arg(done + 1).arg(total).arg(path));
    bar->setRange(0, int(total));
    bar->setValue(int(done));
}

// Cancel and the close box both stop the run; the dialog stays until the run has stopped.
void RunProgress::reject()
{
    m_cancelled = true;
    // Disabling the button means a second click cannot land while the current file finishes.
    cancelButton->setEnabled(false);
    cancelButton->setText(QStringLiteral("Stopping..."));
}
