#pragma once

#include "matching/FindReplaceSet.h"
#include "shell/Twips.h"

#include <QDialog>

class Platform;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class WindowPointer;

// The Add Set dialog: find texts one per line above, replace texts one per line below (or
// none). OK accepts the sets they stand for (sets()); Cancel and the close box accept none.
class AddSetDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AddSetDialog(Platform& platform, QWidget* parent = nullptr);

    // The sets OK accepted; none until then, or when the dialog was cancelled.
    const FindReplaceSets& sets() const { return m_sets; }

public Q_SLOTS:
    void okClicked();
    void cancelClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Found by tests and tools by their object names, the names below.
    QLabel* findLabel;
    QPlainTextEdit* findBox;
    QLabel* replaceLabel;
    QPlainTextEdit* replaceBox;
    QPushButton* okButton;
    QPushButton* cancelButton;
    WindowPointer* pointer;

    QPlainTextEdit* addTextBox(QRect twips);
    void prepare();

    Platform& m_platform;
    Twips m_twips;
    FindReplaceSets m_sets;
};
