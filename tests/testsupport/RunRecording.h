#pragma once

// For tests of the run (header only: the tests that use it link the run): a sink that records
// what it is told, the look at a file the programs make, and files of random text in every
// encoding.

#include "run/FileRun.h"
#include "testsupport/FileHelpers.h"
#include "text/EncodedText.h"
#include "text/FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

struct RecordingSink : RunSink {
    QStringList calls;
    QList<FileResult> results;
    int stopAt = -1;

    bool fileStarted(qsizetype done, qsizetype, const QString& path) override
    {
        calls << QStringLiteral("start %1 %2").arg(done).arg(QFileInfo(path).fileName());
        return done != stopAt;
    }
    void fileDone(FileResult result) override
    {
        calls << "done " + QFileInfo(result.path).fileName();
        results << result;
    }
    void report(const QString&, int statement, const QString&) override
    {
        calls << QStringLiteral("report %1").arg(statement);
    }
    void fileUnreadable(const QString& path, const QString&) override
    {
        calls << "unreadable " + QFileInfo(path).fileName();
    }
};

// What the windows and the batch command look at: a file that can be opened, or why not.
inline FileProbe lookAtFile(const QString& path)
{
    const RegularFile file = openRegularFile(path);
    if (!file.descriptor.isOpen())
        return {0, file.problem};
    return {qint64(file.status.st_size), {}};
}

inline const QStringList Pieces = {"a",      "b",      "ab",         "\n", "\r\n",
                                   "\u00E9", "\u20AC", "\U0001F600", " "};

inline QString randomText(QRandomGenerator& random, int maxPieces)
{
    QString text;
    for (int i = random.bounded(maxPieces + 1); i > 0; --i)
        text += Pieces[random.bounded(int(Pieces.size()))];
    return text;
}

// Files of every encoding (UTF-16 without a byte-order mark, so some look binary), and
// things that are not readable text files among them.
inline QStringList writeRandomFiles(const QString& folder, QRandomGenerator& random, int count)
{
    const Encoding encodings[] = {Encoding::Utf8, Encoding::Utf16LE, Encoding::Utf16BE,
                                  Encoding::Windows1252};
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString file = QStringLiteral("%1/f%2.txt").arg(folder).arg(i, 3, 10, QChar('0'));
        if (i % 37 == 5) {
            QDir().mkpath(file);  // a folder cannot be read
        } else if (i % 41 != 7) { // else missing
            std::optional<EncodedText> text;
            while (!text || text->bytes().isEmpty())
                text = EncodedText::fromString("a" + randomText(random, 60),
                                               encodings[random.bounded(4)]);
            writeBytes(file, text->bytes());
        }
        files << file;
    }
    return files;
}
