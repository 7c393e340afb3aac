#include "sets/AddSets.h"

#include "sets/SetList.h"
#include "support/ErrorReport.h"
#include "support/ErrorTrap.h"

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
    const QStringList finds = splitAtCrLf(texts.findText);
    const QStringList replaces =
        texts.replaceText.isEmpty() ? QStringList() : splitAtCrLf(texts.replaceText);
    FindReplaceSets sets;
    sets.reserve(finds.size());
    for (qsizetype i = 0; i < finds.size(); ++i)
        sets.append({finds[i], replaces.value(i)});
    return sets;
}

void addSetsFromDialog(Platform& platform, SetList& sets, SetDialogTexts& texts,
                       const std::function<void()>& showDialog)
{
    using Site = ErrorSites::AddSet;
    ErrorTrap trap(platform, Site::site);
    trap.run(Site::EmptyFindText, [&] { texts.findText.clear(); });
    trap.run(Site::EmptyReplaceText, [&] { texts.replaceText.clear(); });
    trap.run(Site::ShowDialog, showDialog);
    if (!trap.test(Site::CheckAccepted, [&] { return !texts.findText.isEmpty(); }))
        return;
    trap.run(Site::AppendSets, [&] { sets.appendSets(setsFromDialogTexts(texts)); });
}
