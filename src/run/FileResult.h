#pragma once

#include "matching/ChangeMap.h"
#include "text/EncodedText.h"
#include "text/FileFingerprint.h"

#include <QList>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

// One processed file of a run: its path and its new text.
struct FileResult {
    QString path;
    // In the file's encoding; in UTF-16 LE when a set put in characters that the file's
    // encoding cannot represent (such a result cannot be saved).
    EncodedText newText;
    Encoding fileEncoding = Encoding::Utf8;
    // The file's bytes when the run read them, and whether the new text is those bytes.
    FileFingerprint readFingerprint;
    bool unchanged = false;
    // How many of the sets found their find text.
    qsizetype matchedSets = 0;
    // A binary file the run left alone: no new text, and unchanged, so never saved.
    bool binary = false;
    // How many replacements each set made, for the sets that made any: (set index, count).
    std::vector<std::pair<qsizetype, qint64>> replacements;
    // What each set that finds other spellings (all spellings, ignore case, keep case) found,
    // each text with how many times: (set index, texts), for the sets that found any.
    std::vector<std::pair<qsizetype, std::vector<std::pair<QString, qint64>>>> spellingsFound;
    // Replacements that put in exactly what was there, which changed nothing: all of an
    // unchanged text's, and, where the run followed the changes, those it found so.
    qint64 replacementsThatChangedNothing = 0;
    // Where the text changed, when the run followed it; a replacement that changed nothing
    // is no change.
    std::shared_ptr<const ChangeMap> changes;
};

// Every replacement the sets made in a file.
qint64 replacementCount(const FileResult& result);
// Whether the run followed a file's changes one by one (none when they were too many).
bool changesFollowed(const FileResult& result);
// A file's changes, one count everywhere: the places its text differs where the run followed
// them; else every replacement that changed something.
qint64 changeCount(const FileResult& result);
