#include "SetsFile.h"

#include "ErrorReport.h"
#include "Failure.h"
#include "Paths.h"
#include "Platform.h"
#include "SetList.h"
#include "Statements.h"
#include "TextFile.h"

namespace
{

bool isBlank(const QString& line)
{
    return std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c == u' '; });
}

QString location(const char* handler)
{
    return handlerLocation(QStringLiteral("Form1"), QLatin1String(handler));
}

QString askSeparator(Platform& platform)
{
    return platform.inputBox(QStringLiteral("Enter separating character that divides the find "
                                            "what and the replace with:"),
                             QStringLiteral(","));
}

} // namespace

FindReplaceSets readSetsFile(const QString& path, const QString& separator)
{
    const TextFileContent content = ReadTextFile(path);
    if (content.kind != TextFileContent::Kind::Text)
        return {};
    QString text = content.toString();
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.remove(u'\r').split(u'\n');
    FindReplaceSets sets;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (isBlank(lines[i]))
            continue;
        const QStringList pieces = lines[i].split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
        // A wrong separator would otherwise add sets that delete the whole line they find.
        if (pieces.size() < 2) {
            throw Failure(QStringLiteral("Line %1 of the sets file \"%2\" has no \"%3\" in it, so "
                                         "none of the file's sets were added. Load the file "
                                         "again with the separator it uses.")
                              .arg(i + 1)
                              .arg(displayPath(path), separator));
        }
        sets.append({pieces[0], pieces[1]});
    }
    return sets;
}

void LoadSetsFromFile(Platform& platform, const QString& path, SetList& sets,
                      const QString& separator)
{
    if (!FileExists(path)) {
        platform.messageBox({QStringLiteral("File not found"), ApplicationTitle});
        return;
    }
    sets.appendSets(readSetsFile(path, separator));
}

QByteArray setsFileBytes(const FindReplaceSets& sets)
{
    QString text;
    for (const FindReplaceSet& set : sets)
        text += set.find + u',' + set.replace + QStringLiteral("\r\n");
    return text.toUtf8();
}

void SaveSetsToFile(Platform& platform, const QString& path, const FindReplaceSets& sets)
{
    if (FileExists(path)) {
        const MessageAnswer answer =
            platform.messageBox({QStringLiteral("Are you sure you wish to overwrite ") +
                                     displayPath(path) + QStringLiteral(" ?"),
                                 ApplicationTitle, MessageButtons::YesNo});
        if (answer != MessageAnswer::Yes)
            return;
    }
    WriteTextFile(path, EncodedText(setsFileBytes(sets), Encoding::Utf8));
}

void loadSetsFromChosenFiles(Platform& platform, SetList& sets)
{
    Statements s(platform, location("PushButton7_Click"));
    const FileChoice choice =
        s.value(106, FileChoice(), [&] { return platform.openFiles(addFilesDialog()); });
    // One file is asked about and loaded at 114 and 118, each of several at 132 and 136.
    const bool single = choice.isSingleFile();
    for (const QString& path : choice.paths()) {
        const QString separator =
            s.value(single ? 114 : 132, QString(), [&] { return askSeparator(platform); });
        if (!separator.isEmpty())
            s.run(single ? 118 : 136, [&] { LoadSetsFromFile(platform, path, sets, separator); });
    }
}

void saveSetsToChosenFile(Platform& platform, const SetList& sets)
{
    Statements s(platform, location("PushButton8_Click"));
    const FileDialogRequest request{
        QStringLiteral("Save"),
        {{QStringLiteral("Text Files (*.txt)"), QStringLiteral("*.txt")},
         {QStringLiteral("All Files (*.*)"), QStringLiteral("*")}}};
    const QString path = s.value(106, QString(), [&] { return platform.saveFile(request); });
    if (path.isEmpty())
        return;
    s.run(112, [&] { SaveSetsToFile(platform, path, sets.sets()); });
}
