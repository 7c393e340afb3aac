#pragma once

#include "text/FileSystem.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// What a save's manifest holds, and how it is written and read. One record per line, so
// that a save cut short by a crash still lists every file it may have replaced: a header
// with the version, "sequence", "time" and, for an undo, "undoes"; a "file" line per file
// kept; and "end" once the save ran to its end.

struct SavedFile {
    QString path; // where the save wrote: the file's real path, no link in it
    qint64 oldSize = 0;
    QByteArray oldHash;
    qint64 newSize = 0;
    QByteArray newHash;
    // Where the old bytes start in the save's backups; or, when it is not empty, the name of
    // the file that holds them in the save's folder (the old file itself, linked there).
    qint64 backupOffset = 0;
    QString backupFile;
    // The file the save put in place; not known for saves recorded before it was kept.
    std::optional<FileIdentity> written;
};

struct SaveRecord {
    QString id;
    // Its place among the saves: larger for every later save, whatever the clock said.
    // 0 for saves recorded before the order was kept.
    qint64 sequence = 0;
    QDateTime time;
    // The save that this one undid, when it is an undo.
    QString undoes;
    QList<SavedFile> files;
    // False for a save cut short (killed, or still under way).
    bool finished = true;
    // Lines of the manifest that name a file but are damaged: those files cannot be restored.
    qsizetype damagedEntries = 0;
    // The old bytes of files not listed here (read only to be counted), kept all the same.
    qint64 unlistedBytes = 0;

    // The old bytes kept.
    qint64 backupBytes() const;
    // "2026-12-08 03:46:23", in local time.
    QString timeText() const;
};

// The names in a save's folder.
inline constexpr char ManifestName[] = "manifest";
inline constexpr char NewManifestName[] = "manifest.new";
inline constexpr char BackupsName[] = "backups";

QByteArray fileLine(const SavedFile& file);
// The lines before the first file.
QByteArray manifestHead(const SaveRecord& record);
// The whole manifest of a save that ran to its end.
QByteArray finishedManifest(const SaveRecord& record);
// Nothing when the text is not a manifest this version can read. Whole lines that name a
// file but cannot be read are damage, counted (a crash can only cut the last line short, and
// that one has no line feed).
std::optional<SaveRecord> parseManifest(const QString& id, const QByteArray& text);
// The sequence number of a save, from the first lines of its manifest only; 0 when it has
// none.
qint64 sequenceOf(int saveFolder);
