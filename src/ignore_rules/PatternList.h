#pragma once

#include "ignore_rules/GitPattern.h"

#include <QByteArray>
#include <QHash>
#include <vector>

// Git's rule for a path: a folder above it that is left out leaves it out, with all it holds
// (none of it can be taken back); else it is left out as it is itself. `leftOut(path,
// isFolder)` says whether one path alone is left out; its folders are asked from the top.
template <typename LeftOut>
bool leftOutWithItsFolders(const QByteArray& relative, bool isFolder, LeftOut&& leftOut)
{
    for (qsizetype slash = relative.indexOf('/'); slash >= 0;
         slash = relative.indexOf('/', slash + 1)) {
        if (leftOut(relative.left(slash), true))
            return true;
    }
    return leftOut(relative, isFolder);
}

// The patterns of one .gitignore file (or of one list typed by the user), in order: the last
// that matches a path decides, as in Git. Patterns are indexed by what they hold plainly (a
// whole name or path, the end of a name, the start of one), so that a list of a million
// lines costs a few lookups per path, not a million matches; only patterns that start with
// a wildcard are tried one by one.
class PatternList
{
public:
    // Patterns with a "/" are read from `base`, a folder relative to the tree ("" or
    // "docs/api/"). With `ignoreCase` (Git's core.ignoreCase), ASCII letters match whatever
    // their case, as Git matches them (see Wildcard).
    explicit PatternList(QByteArray base = {}, bool ignoreCase = false);

    void add(GitPattern pattern);
    // A file's lines, as Git reads them: LF or CR LF ends a line, a UTF-8 byte-order mark
    // at the start is not part of the first.
    void addLines(QByteArrayView text);
    bool isEmpty() const { return m_patterns.empty(); }

    // The last pattern that matches `path` (relative to the tree, names divided by "/"), a
    // folder or not; null when none does.
    const GitPattern* lastMatch(QByteArrayView path, bool isFolder) const;

private:
    // Patterns by a key they hold: the last one of each key, and through m_previous the ones
    // before it. Folder-only patterns (which no file matches) are kept apart.
    struct Index {
        QHash<QByteArray, qsizetype> last[2];
        std::vector<qsizetype> keyLengths; // each length some key has, once
    };
    void addTo(Index& index, const QByteArray& key, qsizetype pattern);
    // The highest pattern above `best` with this key in `index` that matches.
    qsizetype lastMatchOfKey(const Index& index, QByteArrayView key, qsizetype best,
                             QByteArrayView path, QByteArrayView name, bool isFolder) const;
    // The same for every start (or end) of `text` that is a key.
    qsizetype lastMatchOfParts(const Index& index, QByteArrayView text, bool ends, qsizetype best,
                               QByteArrayView path, QByteArrayView name, bool isFolder) const;

    QByteArray m_base;
    bool m_ignoreCase;
    std::vector<GitPattern> m_patterns;
    std::vector<qsizetype> m_previous; // the pattern before each with the same key, or -1
    Index m_names;                     // plain, unanchored: the whole name
    Index m_paths;                     // plain, anchored: the whole path
    Index m_endings;                   // "*" and plain bytes: the end of the name
    Index m_nameStarts; // other unanchored ones with a plain start: the start of the name
    Index m_pathStarts; // other anchored ones with a plain start: the start of the path
    std::vector<qsizetype> m_others; // starting with a wildcard: tried one by one
};
