/*
 * Builds and runs the Add Set dialog. The constructor lays out two labelled text boxes and two
 * buttons in twips, then Form_Load sets the cursor, colours and icon and centres the window. OK
 * reads both boxes with CR LF line ends and lets refusalOf judge them, then either shows the
 * refusal or writes both texts into the shared SetDialogTexts and accepts. Cancel clears both
 * texts and rejects, and m_accepted, set only by a successful OK, decides whether closing clears
 * them.
 */
#include "Form2.h"

#include "AddSets.h"
#include "Conventions.h"
#include "ErrorReport.h"
#include "Platform.h"
#include "Statements.h"
#include "WindowPointer.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace
{

QString location(const char* handler)
{
    return handlerLocation(QStringLiteral("Form2"), QLatin1String(handler));
}

// The box keeps LF between lines; the dialog's texts have CR LF between the lines typed.
QString typedLines(const QPlainTextEdit* box)
{
    return box->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
}

} // namespace

Form2::Form2(Platform& platform, SetDialogTexts& texts, QWidget* parent)
    : QDialog(parent), pointer(new WindowPointer(this)), m_platform(platform), m_texts(texts),
      m_twips(Twips::forScreen())
{
    setWindowTitle(QStringLiteral("Add Set"));
    setFont(windowFont());
    makeFixedWindow(this, m_twips.size(7305, 5205), false);
    // Closing does not delete the dialog, so its owner still holds it after it closes.
    setAttribute(Qt::WA_DeleteOnClose, false);

    Label1Find = new QLabel(QStringLiteral("Find what:"), this);
    placeLabel(Label1Find, m_twips.rect(180, 120, 855, 225));
    Text1 = addTextBox({120, 360, 7080, 1905});
    Label1Replace = new QLabel(QStringLiteral("Replace with:"), this);
    placeLabel(Label1Replace, m_twips.rect(180, 2400, 1140, 225));
    Text2 = addTextBox({120, 2655, 7080, 1905});

    // Neither is a default button: Enter in a box starts a new line.
    PushButton1 = makePushButton(this, QStringLiteral("OK"), m_twips.rect(120, 4678, 3615, 405));
    PushButton2 =
        makePushButton(this, QStringLiteral("Cancel"), m_twips.rect(3840, 4678, 3360, 405));
    connect(PushButton1, &QPushButton::clicked, this, &Form2::PushButton1_Click);
    connect(PushButton2, &QPushButton::clicked, this, &Form2::PushButton2_Click);
    // Tab moves through Text1, Text2, OK and Cancel in that order, and the boxes pass Tab on
    // instead of typing it.
    setTabOrder(Text1, Text2);
    setTabOrder(Text2, PushButton1);
    setTabOrder(PushButton1, PushButton2);
    pointer->watchControls();
    Form_Load();
    Text1->setFocus();
}

QPlainTextEdit* Form2::addTextBox(QRect twips)
{
    auto* box = new QPlainTextEdit(this);
    box->setGeometry(m_twips.rect(twips.x(), twips.y(), twips.width(), twips.height()));
    // No wrapping and both scroll bars always shown keep each typed line on one visual line,
    // however long it is.
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setTabChangesFocus(true);
    return box;
}

void Form2::Form_Load()
{
    pointer->setHandCursor(loadHandCursor(m_platform.applicationFolder()));
    ApplySystemColors(this);
    setWindowIcon(applicationIcon());
    const QSize screen = m_platform.screenSize();
    // This centres the window on the screen: a window 500 pixels wide on a screen 1920 pixels wide
    // goes to x = (1920 - 500) / 2 = 710.
    move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
}

void Form2::PushButton1_Click()
{
    Statements s(m_platform, location("PushButton1_Click"));
    // Each step runs under its own statement number, which an error report names together with the
    // handler's location.
    const QString find = s.value(100, QString(), [&] { return typedLines(Text1); });
    const QString replace = s.value(102, QString(), [&] { return typedLines(Text2); });
    const std::optional<QString> refusal =
        s.value(108, std::optional<QString>(), [&] { return refusalOf(find, replace); });
    if (refusal) {
        // The statement number reported for the message box depends on whether a replace text was
        // typed.
        const int line = replace.isEmpty() ? 120 : 114;
        s.run(line, [&] { m_platform.messageBox({*refusal, ApplicationTitle}); });
        return;
    }
    m_texts.FindWhatText = find;
    m_texts.ReplaceWithText = replace;
    // This is set before accept() so that a later close keeps the texts just handed back.
    m_accepted = true;
    accept();
}

void Form2::PushButton2_Click()
{
    Statements s(m_platform, location("PushButton2_Click"));
    // Both texts are emptied before reject(), so the caller reads nothing back from a cancel.
    s.run(100, [&] { m_texts.FindWhatText.clear(); });
    s.run(102, [&] { m_texts.ReplaceWithText.clear(); });
    s.run(104, [&] { reject(); });
}

// The close box cancels, whatever a refused OK saw before.
void Form2::closeEvent(QCloseEvent* event)
{
    if (!m_accepted) {
        m_texts.FindWhatText.clear();
        m_texts.ReplaceWithText.clear();
    }
    QDialog::closeEvent(event);
}

// Escape does nothing here; a dialog would otherwise take it as Cancel.
void Form2::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
