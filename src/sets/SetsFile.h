#pragma once

#include "matching/FindReplaceSet.h"

#include <optional>

class Platform;
class SetList;

// A sets file holds one set per line: the find text, a separator, the replace text. Lines
// end in LF, and every CR of the file is removed before it is split into lines (so CR LF
// ends a line, and a lone CR joins what is on either side of it); empty lines and lines of
// spaces only are skipped. A line is split at every occurrence of the separator: the first
// piece is the find text, the second the replace text, and a third piece that is exactly
// "#whole-words" marks a set of whole words; the rest is left out, and the lines that had
// more are named, so that a replace text cut at a separator it holds is seen. No spaces are
// trimmed. A leading byte-order mark is not part of the first find text.
struct SetsFileContent {
    FindReplaceSets sets;
    // The lines (counted from 1) with pieces that were left out.
    QList<qsizetype> linesCut;
};

// The sets of a sets file. Throws Failure when the file cannot be read, or when a line
// that is not blank lacks the separator (then none of the file's sets are taken).
SetsFileContent readSetsFile(const QString& path, const QString& separator);
// What to tell of the lines of a sets file that had pieces left out; empty when none had.
QString linesCutNotice(const QString& path, const QString& separator,
                       const QList<qsizetype>& linesCut);

// Appends the sets of a sets file after the sets already listed; says "File not found"
// for a missing file. Throws Failure like readSetsFile.
void loadSetsFromFile(Platform& platform, const QString& path, SetList& sets,
                      const QString& separator);

// The sets as a sets file holds them: find, ",", replace, CR LF for each, in UTF-8; a set of
// whole words has ",#whole-words" before its CR LF.
QByteArray setsFileBytes(const FindReplaceSets& sets);

// Why the sets could not be saved so that they load back as the same sets: the first set
// whose texts hold the comma that divides find from replace, or a line break. Nothing when
// all can be saved.
std::optional<QString> setThatWouldNotLoadBack(const FindReplaceSets& sets);

// Writes all sets to a file, atomically, asking first when the file exists. Throws Failure
// when it cannot be written, or when a set would not load back (nothing is written then).
void saveSetsToFile(Platform& platform, const QString& path, const FindReplaceSets& sets);

// "Load Sets From File": one or several files, each with its own separator.
void loadSetsFromChosenFiles(Platform& platform, SetList& sets);

// "Save Sets To File".
void saveSetsToChosenFile(Platform& platform, const SetList& sets);
