/*
 * Builds the Add Set dialog in twips scaled to the screen: two unwrapped text boxes, plus OK and
 * Cancel buttons, turning the typed lines into sets on OK. The constructor lays out, links and
 * names the controls, and wires the buttons. okClicked reads both boxes and asks refusalOf whether
 * the lines can stand. It then either shows the refusal and stays open, or stores the result of
 * setsFromLines in m_sets and accepts. Each step of the two button handlers runs under an
 * ErrorTrap with its own site code.
 */
#include "sets_ui/AddSetDialog.h"

#include "platform/Platform.h"
#include "sets/AddSets.h"
#include "shell/Conventions.h"
#include "shell/WindowPointer.h"
#include "support/ApplicationTitle.h"
#include "support/ErrorTrap.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace
{

// The lines exactly as typed; none for an empty box. The box's own plain text would turn a
// non-breaking space into an ordinary one; its raw text keeps every character and divides
// lines with the paragraph and line separators.
QStringList typedLines(const QPlainTextEdit* box)
{
    // Mapping line separators to paragraph separators first lets one split handle both. For
    // example, "a", Enter, "b" gives ["a", "b"], and a trailing Enter gives a last, empty line.
    QString text =
        box->document()->toRawText().replace(QChar::LineSeparator, QChar::ParagraphSeparator);
    // Without this check, splitting an empty text would give one empty line rather than none.
    if (text.isEmpty())
        return {};
    return text.split(QChar::ParagraphSeparator);
}

} // namespace

AddSetDialog::AddSetDialog(Platform& platform, QWidget* parent)
    : QDialog(parent), pointer(new WindowPointer(this)), m_platform(platform),
      m_twips(Twips::forScreen())
{
    setWindowTitle(QStringLiteral("Add Set"));
    setFont(windowFont());
    // The client size is given in twips and converted for the screen; false asks for no minimise
    // box.
    makeFixedWindow(this, m_twips.size(7305, 5205), false);
    // Closing the dialog does not delete it, so sets() can still be read once it has closed.
    setAttribute(Qt::WA_DeleteOnClose, false);

    findLabel = new QLabel(QStringLiteral("Find what:"), this);
    placeLabel(findLabel, m_twips.rect(180, 120, 855, 225));
    // The rectangle is in twips; addTextBox converts it to pixels.
    findBox = addTextBox({120, 360, 7080, 1905});
    replaceLabel = new QLabel(QStringLiteral("Replace with:"), this);
    placeLabel(replaceLabel, m_twips.rect(180, 2400, 1140, 225));
    replaceBox = addTextBox({120, 2655, 7080, 1905});

    // Neither is a default button: Enter in a box starts a new line.
    okButton = makePushButton(this, QStringLiteral("OK"), m_twips.rect(120, 4678, 3615, 405));
    cancelButton =
        makePushButton(this, QStringLiteral("Cancel"), m_twips.rect(3840, 4678, 3360, 405));
    connect(okButton, &QPushButton::clicked, this, &AddSetDialog::okClicked);
    connect(cancelButton, &QPushButton::clicked, this, &AddSetDialog::cancelClicked);
    // Screen readers name each box by its label.
    findLabel->setBuddy(findBox);
    replaceLabel->setBuddy(replaceBox);
    findBox->setAccessibleName(findLabel->text());
    replaceBox->setAccessibleName(replaceLabel->text());
    // Tab moves from the find box to the replace box, then to OK, then to Cancel. The boxes pass
    // Tab on rather than typing it, because of setTabChangesFocus.
    setTabOrder(findBox, replaceBox);
    setTabOrder(replaceBox, okButton);
    setTabOrder(okButton, cancelButton);
    pointer->watchControls();
    // prepare paints system colours onto the child widgets it finds, so it must run after every
    // control exists.
    prepare();
    findBox->setFocus();
    // These object names are the ones the header says tests and tools look for.
    nameControls({{findLabel, "findLabel"},
                  {findBox, "findBox"},
                  {replaceLabel, "replaceLabel"},
                  {replaceBox, "replaceBox"},
                  {okButton, "okButton"},
                  {cancelButton, "cancelButton"},
                  {pointer, "pointer"}});
}

QPlainTextEdit* AddSetDialog::addTextBox(QRect twips)
{
    auto* box = new QPlainTextEdit(this);
    box->setGeometry(m_twips.rect(twips.x(), twips.y(), twips.width(), twips.height()));
    // No wrapping, so each typed line stays one visible line, matching one set per line.
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setTabChangesFocus(true);
    return box;
}

void AddSetDialog::prepare()
{
    pointer->setHandCursor(loadHandCursor(m_platform.applicationFolder()));
    applySystemColours(this);
    setWindowIcon(applicationIcon());
    centreWindow(this, m_platform.screenSize());
}

void AddSetDialog::okClicked()
{
    using Site = ErrorSites::AddSetDialogOk;
    ErrorTrap trap(m_platform, Site::site);
    // Each read runs under the trap, with an empty list given as the trap's default value.
    const QStringList finds =
        trap.value(Site::ReadFindTexts, QStringList(), [&] { return typedLines(findBox); });
    const QStringList replaces =
        trap.value(Site::ReadReplaceTexts, QStringList(), [&] { return typedLines(replaceBox); });
    const std::optional<QString> refusal = trap.value(Site::CheckTexts, std::optional<QString>(),
                                                      [&] { return refusalOf(finds, replaces); });
    if (refusal) {
        // Picks which of two site statements the message box runs under, depending on whether any
        // replace text was typed.
        const int statement =
            replaces.isEmpty() ? Site::RefuseWithoutReplaceTexts : Site::RefuseWithReplaceTexts;
        trap.run(statement, [&] { m_platform.messageBox({*refusal, ApplicationTitle}); });
        // A refused entry keeps the dialog open with the typed text intact.
        return;
    }
    // m_sets is filled only here, so sets() stays empty after a refusal or a cancel.
    m_sets = setsFromLines(finds, replaces);
    accept();
}

void AddSetDialog::cancelClicked()
{
    using Site = ErrorSites::AddSetDialogCancel;
    ErrorTrap trap(m_platform, Site::site);
    trap.run(Site::Close, [&] { reject(); });
}

// Escape does nothing here; a dialog would otherwise take it as Cancel.
void AddSetDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
