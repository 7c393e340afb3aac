#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// Shown over the main window when a run takes longer than a second: the file being
// processed, how many are done, and Cancel, which stops the run after the current file.
class RunProgress : public QDialog
{
    Q_OBJECT

public:
    explicit RunProgress(QWidget* mainWindow);

    void showFile(qsizetype done, qsizetype total, const QString& path);
    bool cancelled() const { return m_cancelled; }

protected:
    void reject() override;

private:
    // Found by tests and tools by their object names, the names below.
    QLabel* fileLabel;
    QProgressBar* bar;
    QPushButton* cancelButton;

    bool m_cancelled = false;
};
