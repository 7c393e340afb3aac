#include "AddSets.h"

#include "ErrorReport.h"
#include "SetList.h"
#include "Statements.h"

QStringList splitAtCrLf(const QString& text)
{
    return text.split(QStringLiteral("\r\n"), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

namespace
{

qsizetype lineCount(const QString& text)
{
    return text.isEmpty() ? 0 : splitAtCrLf(text).size();
}

} // namespace

std::optional<QString> refusalOf(const QString& findText, const QString& replaceText)
{
    // With a replace text, an empty find text is caught by the line count, not on its own.
    if (!replaceText.isEmpty()) {
        if (lineCount(findText) == lineCount(replaceText))
            return std::nullopt;
        return QStringLiteral(
            "The number of lines of Find What and Replace With must be the same.");
    }
    if (!findText.isEmpty())
        return std::nullopt;
    return QStringLiteral("You forgot to input find what.");
}

FindReplaceSets setsFromDialogTexts(const SetDialogTexts& texts)
{
    const QStringList finds = splitAtCrLf(texts.FindWhatText);
    const QStringList replaces =
        texts.ReplaceWithText.isEmpty() ? QStringList() : splitAtCrLf(texts.ReplaceWithText);
    FindReplaceSets sets;
    sets.reserve(finds.size());
    for (qsizetype i = 0; i < finds.size(); ++i)
        sets.append({finds[i], replaces.value(i)});
    return sets;
}

void addSetsFromDialog(Platform& platform, SetList& sets, SetDialogTexts& texts,
                       const std::function<void()>& showDialog)
{
    Statements s(platform,
                 handlerLocation(QStringLiteral("Form1"), QStringLiteral("PushButton4_Click")));
    s.run(100, [&] { texts.FindWhatText.clear(); });
    s.run(102, [&] { texts.ReplaceWithText.clear(); });
    s.run(104, showDialog);
    if (!s.test(106, [&] { return !texts.FindWhatText.isEmpty(); }))
        return;
    s.run(114, [&] { sets.appendSets(setsFromDialogTexts(texts)); });
}
