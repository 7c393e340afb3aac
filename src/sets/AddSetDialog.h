#pragma once

#include "shell/Twips.h"

#include <QDialog>

class Platform;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class WindowPointer;
struct SetDialogTexts;

// The Add Set dialog: find texts one per line above, replace texts one per line below (or
// none). OK hands the accepted texts back through the shared SetDialogTexts, with CR LF
// between lines; Cancel and the close box hand back nothing.
class AddSetDialog : public QDialog
{
    Q_OBJECT

public:
    AddSetDialog(Platform& platform, SetDialogTexts& texts, QWidget* parent = nullptr);

    QLabel* findLabel;
    QPlainTextEdit* findBox;
    QLabel* replaceLabel;
    QPlainTextEdit* replaceBox;
    QPushButton* okButton;
    QPushButton* cancelButton;
    WindowPointer* pointer;

public Q_SLOTS:
    void okClicked();
    void cancelClicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPlainTextEdit* addTextBox(QRect twips);
    void prepare();

    Platform& m_platform;
    SetDialogTexts& m_texts;
    Twips m_twips;
    bool m_accepted = false;
};
