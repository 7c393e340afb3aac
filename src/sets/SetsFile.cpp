/*
 * Reads and writes sets files and runs the load and save commands. readSetsFile splits each line
 * at the chosen separator into find, replace and an optional marks piece, and checks the pattern.
 * It throws Failure on the first bad line, so loadSetsFromFile appends a file's sets only when the
 * whole file was read. Saving always writes commas and CR LF, so setThatWouldNotLoadBack first
 * refuses any set that holds a comma or a line break. The two chosen-file commands run each step
 * inside an ErrorTrap under its own site.
 */
#include "sets/SetsFile.h"

#include <algorithm>

#include "matching/PatternMatcher.h"
#include "matching/SetMarks.h"
#include "matching/Spellings.h"
#include "platform/Platform.h"
#include "saving/WriteTextFile.h"
#include "sets/SetList.h"
#include "support/ApplicationTitle.h"
#include "support/Counted.h"
#include "support/ErrorTrap.h"
#include "support/Failure.h"
#include "support/Paths.h"
#include "support/StandardDialogs.h"
#include "text/TextFile.h"

namespace
{

bool isBlank(const QString& line)
{
    // An empty line counts as blank, but a tab or any other character makes a line not blank.
    return std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c == u' '; });
}

QString askSeparator(Platform& platform)
{
    // The box offers "," to start with, and an empty answer makes the caller skip that file.
    return platform.inputBox(ApplicationTitle,
                             QStringLiteral("Enter separating character that divides the find "
                                            "what and the replace with:"),
                             QStringLiteral(","));
}

} // namespace

namespace
{

// A set's marks, as the third piece of its line, divided by spaces: a form no sets file that
// an earlier version wrote holds (they write two pieces, or "#whole-words").

// A kind of spelling a set of all spellings leaves out: "#no-kebab".
QString leftOutTag(const SpellingKindName& kind)
{
    return QStringLiteral("#no-") + QString::fromLatin1(kind.option);
}

// Takes one word of a third piece; false when it is no mark.
bool takeMark(const QString& word, FindReplaceSet& set)
{
    const auto mark = std::find_if(SetMarks.begin(), SetMarks.end(), [&](const SetMark& known) {
        return word == QLatin1StringView(known.fileTag);
    });
    // Mark tags are tried before spelling tags. A spelling tag clears that kind's bit:
    // "#no-kebab", for example, takes the kebab kind out of spellingKinds.
    if (mark != SetMarks.end()) {
        set.*(mark->flag) = true;
        return true;
    }
    const auto kind =
        std::find_if(SpellingKindNames.begin(), SpellingKindNames.end(),
                     [&](const SpellingKindName& known) { return word == leftOutTag(known); });
    if (kind == SpellingKindNames.end())
        return false;
    set.spellingKinds &= quint8(~bitOf(kind->kind));
    return true;
}

// Sets the marks a third piece names; false, setting none, unless it is only marks.
bool takeMarks(const QString& piece, FindReplaceSet& set)
{
    // This works on a copy and splits at each single space. A piece with one word that is no mark
    // leaves set untouched, and that includes the empty word that two spaces in a row split off.
    FindReplaceSet marked = set;
    for (const QString& word : piece.split(u' ')) {
        if (!takeMark(word, marked))
            return false;
    }
    set = marked;
    return true;
}

QString marksPiece(const FindReplaceSet& set)
{
    QStringList words;
    for (const SetMark& mark : SetMarks) {
        if (set.*(mark.flag))
            words << QString::fromLatin1(mark.fileTag);
    }
    for (const SpellingKindName& kind : SpellingKindNames) {
        // Left-out kinds are written only for a set marked All Spellings; for other sets the kinds
        // are not saved.
        if (set.allSpellings && !(set.spellingKinds & bitOf(kind.kind)))
            words << leftOutTag(kind);
    }
    return words.join(u' ');
}

} // namespace

SetsFileContent readSetsFile(const QString& path, const QString& separator)
{
    const TextFileContent content = readTextFile(path);
    // Content that is not text gives no sets rather than a failure.
    if (content.kind != TextFileContent::Kind::Text)
        return {};
    QString text = content.toString();
    // A byte-order mark is dropped only at the very start of the text.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.remove(u'\r').split(u'\n');
    SetsFileContent file;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (isBlank(lines[i]))
            continue;
        // A separator at either end gives an empty piece rather than fewer pieces: ",x" is an
        // empty find text with x to replace it.
        const QStringList pieces = lines[i].split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
        // A wrong separator would otherwise add sets that delete the whole line they find.
        if (pieces.size() < 2) {
            throw Failure(QStringLiteral("Line %1 of the sets file \"%2\" has no \"%3\" in it, so "
                                         "none of the file's sets were added. Load the file "
                                         "again with the separator it uses.")
                              .arg(i + 1)
                              .arg(displayPath(path), separator));
        }
        FindReplaceSet set{pieces[0], pieces[1]};
        // A line of more pieces is taken as its first two, as the user is told: its third may
        // be a piece of a replace text that held the separator, not marks.
        const bool marked = pieces.size() == 3 && takeMarks(pieces[2], set);
        // Throwing here leaves file.sets unused, so no set from the file reaches the list.
        if (const std::optional<QString> problem = patternProblem(set)) {
            throw Failure(QStringLiteral("Line %1 of the sets file \"%2\" has a regular "
                                         "expression that cannot be used (%3), so none of the "
                                         "file's sets were added. Mend the line and load the "
                                         "file again.")
                              .arg(i + 1)
                              .arg(displayPath(path), *problem));
        }
        file.sets.append(set);
        // When the line is marked, the third piece counts as used, so only pieces beyond it count
        // as cut.
        if (pieces.size() > (marked ? 3 : 2))
            file.linesCut << i + 1;
    }
    return file;
}

QString linesCutNotice(const QString& path, const QString& separator,
                       const QList<qsizetype>& linesCut)
{
    if (linesCut.isEmpty())
        return {};
    // With 13 lines cut, numbered 1 to 13, the notice names "1, 2, ..., 10 and 3 more".
    constexpr qsizetype NamedLines = 10;
    QStringList named;
    for (qsizetype i = 0; i < std::min(linesCut.size(), NamedLines); ++i)
        named << QString::number(linesCut[i]);
    QString lines = named.join(QStringLiteral(", "));
    if (linesCut.size() > NamedLines)
        lines += QStringLiteral(" and %1 more").arg(grouped(linesCut.size() - NamedLines));
    return QStringLiteral("%1 %2 of the sets file \"%3\" %4 more than a find text and a replace "
                          "text divided by \"%5\": what followed the replace text was left out "
                          "(a third piece, when it is the last, holds marks only when it is made "
                          "of %6, divided by spaces, and \"#no-kebab\" and the like for spellings "
                          "a set leaves out). "
                          "If a replace text holds \"%5\", load the file again with a "
                          "separator it does not hold.")
        .arg(linesCut.size() == 1 ? QStringLiteral("Line") : QStringLiteral("Lines"), lines,
             displayPath(path),
             linesCut.size() == 1 ? QStringLiteral("holds") : QStringLiteral("hold"), separator,
             markTagsText());
}

void loadSetsFromFile(Platform& platform, const QString& path, SetList& sets,
                      const QString& separator)
{
    if (!fileExists(path)) {
        platform.messageBox({QStringLiteral("File not found"), ApplicationTitle});
        return;
    }
    const SetsFileContent file = readSetsFile(path, separator);
    // The notice comes after the append, so the sets are listed even when lines were cut.
    sets.appendSets(file.sets);
    if (!file.linesCut.isEmpty())
        platform.messageBox({linesCutNotice(path, separator, file.linesCut), ApplicationTitle});
}

QByteArray setsFileBytes(const FindReplaceSets& sets)
{
    QString text;
    for (const FindReplaceSet& set : sets) {
        // The divider is always a comma, whatever separator the file was loaded with, which is why
        // setThatWouldNotLoadBack looks for commas.
        text += set.find + u',' + set.replace;
        const QString marks = marksPiece(set);
        if (!marks.isEmpty())
            text += u',' + marks;
        text += QStringLiteral("\r\n");
    }
    // Every line, the last one included, ends in CR LF.
    return text.toUtf8();
}

std::optional<QString> setThatWouldNotLoadBack(const FindReplaceSets& sets)
{
    for (qsizetype i = 0; i < sets.size(); ++i) {
        const QString both = sets[i].find + sets[i].replace;
        // Find and replace are searched together. When both a comma and a line break are present,
        // the message names the comma.
        const bool comma = both.contains(u',');
        if (!comma && !both.contains(u'\r') && !both.contains(u'\n'))
            continue;
        return QStringLiteral("The set \"%1\" to \"%2\" (set %3) holds %4, which a sets file "
                              "uses to divide %5, so it would load back as a different set. "
                              "Nothing was saved: change that set, or delete it before saving.")
            .arg(sets[i].find, sets[i].replace)
            .arg(i + 1)
            .arg(comma ? QStringLiteral("a comma") : QStringLiteral("a line break"),
                 comma ? QStringLiteral("a find text from its replace text")
                       : QStringLiteral("one set from the next"));
    }
    return std::nullopt;
}

void saveSetsToFile(Platform& platform, const QString& path, const FindReplaceSets& sets)
{
    // The check runs again here, so a direct call also writes nothing for such a list; the refusal
    // becomes a Failure.
    if (const std::optional<QString> refusal = setThatWouldNotLoadBack(sets))
        throw Failure(*refusal);
    if (fileExists(path)) {
        const MessageAnswer answer =
            platform.messageBox({QStringLiteral("Are you sure you wish to overwrite ") +
                                     displayPath(path) + QStringLiteral(" ?"),
                                 ApplicationTitle, MessageButtons::YesNo});
        // Any answer other than Yes leaves the file as it was.
        if (answer != MessageAnswer::Yes)
            return;
    }
    writeTextFile(path, EncodedText(setsFileBytes(sets), Encoding::Utf8));
}

void loadSetsFromChosenFiles(Platform& platform, SetList& sets)
{
    using Site = ErrorSites::LoadSets;
    ErrorTrap trap(platform, Site::site);
    const FileChoice choice = trap.value(Site::ShowDialog, FileChoice(),
                                         [&] { return platform.openFiles(addFilesDialog()); });
    // The error sites differ for one chosen file and for several.
    const bool single = choice.isSingleFile();
    for (const QString& path : chosenPaths(choice)) {
        const QString separator = trap.value(single ? Site::AskSeparator : Site::AskSeparatorOfEach,
                                             QString(), [&] { return askSeparator(platform); });
        // Each file asks for its own separator, and an empty one skips only that file.
        if (separator.isEmpty())
            continue;
        trap.run(single ? Site::LoadTheFile : Site::LoadEachFile,
                 [&] { loadSetsFromFile(platform, exactPathOfShownPath(path), sets, separator); });
    }
}

void saveSetsToChosenFile(Platform& platform, const SetList& sets)
{
    using Site = ErrorSites::SaveSets;
    ErrorTrap trap(platform, Site::site);
    // Said before a file is chosen: no file could hold such a list.
    if (const std::optional<QString> refusal = setThatWouldNotLoadBack(sets.sets())) {
        platform.messageBox({*refusal, ApplicationTitle});
        return;
    }
    const FileDialogRequest request{
        QStringLiteral("Save"),
        {{QStringLiteral("Text Files (*.txt)"), QStringLiteral("*.txt")},
         {QStringLiteral("All Files (*.*)"), QStringLiteral("*")}}};
    const QString path = trap.value(Site::ShowDialog, QString(), [&] {
        return exactPathOfShownPath(platform.saveFile(request));
    });
    // An empty path saves nothing, whether it comes from a cancelled dialog or from a trapped
    // error.
    if (path.isEmpty())
        return;
    trap.run(Site::SaveTheFile, [&] { saveSetsToFile(platform, path, sets.sets()); });
}
