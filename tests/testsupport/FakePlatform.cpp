/*
 * Answers the program's dialogs, message boxes and settings from queues and maps that tests fill.
 * Tests queue one expectation per dialog with the expect methods, in the order the code will show
 * them. Each dialog call goes through take, which records the prompt in prompts, calls onPrompt,
 * and pops the front expectation only when its kind matches. On a mismatch the test fails and the
 * dialog returns an empty or cautious answer. Event processing only advances a counter and a
 * clock.
 */
#include "testsupport/FakePlatform.h"

#include <QTest>

namespace
{

// Names a kind for failure messages; a kind with no case of its own reads as prompt.
const char* kindName(FakePlatform::Kind kind)
{
    switch (kind) {
    case FakePlatform::Kind::Message:
        return "message box";
    case FakePlatform::Kind::Input:
        return "input box";
    case FakePlatform::Kind::OpenFiles:
        return "open dialog";
    case FakePlatform::Kind::SaveFile:
        return "save dialog";
    case FakePlatform::Kind::BrowseFolder:
        return "folder browser";
    }
    return "prompt";
}

void fail(const QString& message)
{
    // QTest::qFail marks the running test failed but does not leave the caller, which goes on to
    // return a fallback.
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
}

} // namespace

FakePlatform::~FakePlatform()
{
    // Skipped once the test has failed, so an earlier failure is not buried; two unused messages
    // would read "2 expected prompt(s) never came, the first a message box".
    if (!m_expected.empty() && !QTest::currentTestFailed())
        fail(QStringLiteral("%1 expected prompt(s) never came, the first a %2")
                 .arg(m_expected.size())
                 .arg(QLatin1String(kindName(m_expected.front().kind))));
}

void FakePlatform::expectMessage(MessageAnswer answer)
{
    // Expected is filled by position: kind, message answer, text answer, file choice, then
    // checklist ticks, so each expect sets only the field its dialog reads.
    m_expected.push_back({Kind::Message, answer, {}, {}});
}

void FakePlatform::expectInput(const QString& answer)
{
    m_expected.push_back({Kind::Input, {}, answer, {}});
}

void FakePlatform::expectChecklist(const std::optional<QList<bool>>& answer)
{
    m_expected.push_back({Kind::Checklist, {}, {}, {}, answer});
}

void FakePlatform::expectOpenFiles(const FileChoice& answer)
{
    m_expected.push_back({Kind::OpenFiles, {}, {}, answer});
}

void FakePlatform::expectSaveFile(const QString& answer)
{
    // Save and folder answers share the text field with input answers; the kind alone tells them
    // apart.
    m_expected.push_back({Kind::SaveFile, {}, answer, {}});
}

void FakePlatform::expectBrowseFolder(const QString& answer)
{
    m_expected.push_back({Kind::BrowseFolder, {}, answer, {}});
}

QList<FakePlatform::Prompt> FakePlatform::messages() const
{
    QList<Prompt> result;
    for (const Prompt& prompt : prompts) {
        if (prompt.kind == Kind::Message)
            result << prompt;
    }
    return result;
}

std::optional<FakePlatform::Expected> FakePlatform::take(Kind kind, const Prompt& shown)
{
    // The prompt is recorded before the check, so a test can still read what an unexpected dialog
    // showed.
    prompts << shown;
    if (onPrompt)
        onPrompt(shown);
    // Only the front expectation is looked at, so a prompt of the right kind but out of order
    // fails too.
    if (m_expected.empty() || m_expected.front().kind != kind) {
        fail(
            QStringLiteral("unexpected %1: \"%2\"").arg(QLatin1String(kindName(kind)), shown.text));
        return std::nullopt;
    }
    Expected expected = m_expected.front();
    m_expected.pop_front();
    return expected;
}

MessageAnswer FakePlatform::messageBox(const MessageBoxRequest& request)
{
    Prompt shown{Kind::Message, request.title, request.text, request.buttons, request.icon};
    const auto expected = take(Kind::Message, shown);
    // With no matching expectation, the most cautious button is returned: No for Yes/No, Cancel
    // for Yes/No/Cancel, otherwise Ok.
    if (!expected)
        return request.buttons == MessageButtons::YesNo         ? MessageAnswer::No
               : request.buttons == MessageButtons::YesNoCancel ? MessageAnswer::Cancel
                                                                : MessageAnswer::Ok;
    return expected->message;
}

QString FakePlatform::inputBox(const QString& title, const QString& prompt,
                               const QString& defaultAnswer)
{
    Prompt shown{Kind::Input, title, prompt};
    shown.defaultAnswer = defaultAnswer;
    const auto expected = take(Kind::Input, shown);
    return expected ? expected->text : QString();
}

std::optional<QList<bool>> FakePlatform::checklist(const ChecklistRequest& request)
{
    Prompt shown{Kind::Checklist, request.title, request.prompt};
    shown.items = request.items;
    shown.ticked = request.ticked;
    const auto expected = take(Kind::Checklist, shown);
    return expected ? expected->ticks : std::nullopt;
}

FileChoice FakePlatform::openFiles(const FileDialogRequest& request)
{
    Prompt shown{Kind::OpenFiles, request.title};
    shown.filters = request.filters;
    shown.multipleSelection = request.multipleSelection;
    const auto expected = take(Kind::OpenFiles, shown);
    return expected ? expected->files : FileChoice{};
}

QString FakePlatform::saveFile(const FileDialogRequest& request)
{
    Prompt shown{Kind::SaveFile, request.title};
    shown.filters = request.filters;
    const auto expected = take(Kind::SaveFile, shown);
    return expected ? expected->text : QString();
}

QString FakePlatform::browseFolder(const QString& prompt)
{
    const auto expected = take(Kind::BrowseFolder, Prompt{Kind::BrowseFolder, {}, prompt});
    return expected ? expected->text : QString();
}

void FakePlatform::openInDesktop(const QString& folderOrAddress)
{
    openedInDesktop << folderOrAddress;
}

QString FakePlatform::settingPath(const SettingKey& key)
{
    // Joins the three parts with slashes, so vendor A, application B and key C are stored under
    // A/B/C.
    return key.vendor + u'/' + key.application + u'/' + key.key;
}

QString FakePlatform::readSetting(const SettingKey& key, const QString& defaultValue)
{
    // A key never written reads as the caller's default.
    return settings.value(settingPath(key), defaultValue);
}

void FakePlatform::writeSetting(const SettingKey& key, const QString& value)
{
    settings[settingPath(key)] = value;
}

void FakePlatform::processEvents()
{
    handleEventsFor(millisecondsPerProcessEvents);
}

void FakePlatform::waitForEvents(int milliseconds)
{
    handleEventsFor(milliseconds);
}

// processEvents adds millisecondsPerProcessEvents and waitForEvents the time asked for;
// onProcessEvents lets a test act as if events had run.
void FakePlatform::handleEventsFor(qint64 milliseconds)
{
    ++processEventsCalls;
    clockMilliseconds += milliseconds;
    if (onProcessEvents)
        onProcessEvents();
}
