#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Paths use "/". A path built from a folder and a name is folder + "/" + name, and every
// run of separators in it is then made single, so that the root folder "/" joined with a
// name gives "/name", not "//name".
inline QString normaliseRootSeparator(QString path)
{
    // One pass would leave "/" of every "///".
    while (path.contains(QStringLiteral("//")))
        path.replace(QStringLiteral("//"), QStringLiteral("/"));
    return path;
}

// The folder all the paths lie in, ending in "/"; empty for none, or when they share none.
QString commonFolder(const QStringList& paths);

inline QString joinPath(const QString& folder, const QString& name)
{
    return normaliseRootSeparator(folder + u'/' + name);
}

// File names are bytes. A path is held as text that keeps those bytes exactly: valid UTF-8
// reads as its characters, and every byte that is not part of valid UTF-8 stands as one of
// the lone surrogates U+DC80 to U+DCFF, which no valid UTF-8 can produce. So encodePath
// gives back exactly the bytes that decodePath was given. Such a path must reach the file
// system through encodePath: Qt's own file classes would replace those bytes.
QString decodePath(QByteArrayView bytes);
QByteArray encodePath(QStringView path);

// The byte that the character at `at` of such a path stands for when it is not text;
// nothing for text (the second half of a surrogate pair is text, though it may fall in the
// same range).
std::optional<unsigned char> nonTextByte(QStringView path, qsizetype at);

// A path for people to read: the bytes that are not text shown as \xFF, and control
// characters (a line feed in a name, say) as \n, \r, \t or \x1B, so a name cannot break
// the line or the message it stands in.
QString displayPath(QStringView path);

// Qt's own dialogs show names as text, and give back a name whose bytes are not all UTF-8
// with U+FFFD where those bytes were. Such a path is looked up again, folder by folder: the
// one name there that Qt shows the same way is the file meant (kept exact, as decodePath
// holds it). When several names read the same, which one was chosen cannot be told, and
// Failure is thrown, naming them. Paths without U+FFFD come back as they are.
QString exactPathOfShownPath(const QString& shown);
