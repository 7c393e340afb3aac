#pragma once

#include "Twips.h"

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
class Form2 : public QDialog
{
    Q_OBJECT

public:
    Form2(Platform& platform, SetDialogTexts& texts, QWidget* parent = nullptr);

    QLabel* Label1Find;
    QPlainTextEdit* Text1;
    QLabel* Label1Replace;
    QPlainTextEdit* Text2;
    QPushButton* PushButton1;
    QPushButton* PushButton2;
    WindowPointer* pointer;

public Q_SLOTS:
    void PushButton1_Click();
    void PushButton2_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPlainTextEdit* addTextBox(QRect twips);
    void Form_Load();

    Platform& m_platform;
    SetDialogTexts& m_texts;
    Twips m_twips;
    bool m_accepted = false;
};
