/*
 * Finds the last gitignore-style pattern of a list that matches a path with a few hash lookups,
 * not one match per pattern. add files each pattern's number under a key it holds plainly, in one
 * of five indexes, and chains earlier patterns with the same key through m_previous; the rest go
 * to m_others. lastMatch cuts the base off the path, then asks every index and m_others only for
 * numbers above the best found so far, so the highest-numbered match wins whichever index holds
 * it.
 */
#include "ignore_rules/PatternList.h"

// The base is lowered like the patterns, so that lastMatch can compare it with a lowered path.
PatternList::PatternList(QByteArray base, bool ignoreCase)
    : m_base(ignoreCase ? asciiLower(base) : std::move(base)), m_ignoreCase(ignoreCase)
{
}

void PatternList::addTo(Index& index, const QByteArray& key, qsizetype pattern)
{
    // Patterns arrive in rising numbers, so each chain falls: with patterns 2 and 7 both keyed
    // "build", last holds 7, m_previous[7] is 2 and m_previous[2] is -1.
    QHash<QByteArray, qsizetype>& last = index.last[m_patterns[size_t(pattern)].folderOnly];
    const auto found = last.find(key);
    if (found == last.end()) {
        m_previous[size_t(pattern)] = -1;
        last.insert(key, pattern);
    } else {
        m_previous[size_t(pattern)] = *found;
        *found = pattern;
    }
    if (std::find(index.keyLengths.begin(), index.keyLengths.end(), key.size()) ==
        index.keyLengths.end())
        index.keyLengths.push_back(key.size());
}

void PatternList::add(GitPattern pattern)
{
    const qsizetype at = qsizetype(m_patterns.size());
    m_patterns.push_back(std::move(pattern));
    m_previous.push_back(-1);
    const GitPattern& added = m_patterns.back();
    // An unanchored pattern of a wildcard and plain bytes is keyed by what follows its first byte
    // ("*.o" under ".o"); others with a plain start are keyed by that start.
    if (added.isPlain())
        addTo(added.anchored ? m_paths : m_names, added.text, at);
    else if (!added.anchored && added.endsWithPlain)
        addTo(m_endings, added.text.sliced(1), at);
    else if (added.plainLength > 0)
        addTo(added.anchored ? m_pathStarts : m_nameStarts, added.text.first(added.plainLength),
              at);
    else
        m_others.push_back(at);
}

void PatternList::addLines(QByteArrayView text)
{
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    while (!text.isEmpty()) {
        const qsizetype end = text.indexOf('\n');
        // A last line without LF is taken whole; a final LF leaves nothing behind it, so no empty
        // line follows.
        QByteArrayView line = end < 0 ? text : text.first(end);
        text = end < 0 ? QByteArrayView() : text.sliced(end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (std::optional<GitPattern> pattern = GitPattern::parse(line, m_ignoreCase))
            add(std::move(*pattern));
    }
}

qsizetype PatternList::lastMatchOfKey(const Index& index, QByteArrayView key, qsizetype best,
                                      QByteArrayView path, QByteArrayView name, bool isFolder) const
{
    // Side 0 (patterns for files and folders) is always asked; side 1 only for a folder.
    for (int folderOnly = 0; folderOnly <= int(isFolder); ++folderOnly) {
        // A view of the key's bytes, not a copy: looked up for every path.
        const auto found =
            index.last[folderOnly].constFind(QByteArray::fromRawData(key.data(), key.size()));
        if (found == index.last[folderOnly].constEnd())
            continue;
        // The first match down the chain is the highest of this key; stopping at best also stops
        // at the -1 that ends a chain, since best is never below -1.
        for (qsizetype at = *found; at > best; at = m_previous[size_t(at)]) {
            if (m_patterns[size_t(at)].matches(path, name)) {
                best = at;
                break;
            }
        }
    }
    return best;
}

qsizetype PatternList::lastMatchOfParts(const Index& index, QByteArrayView text, bool ends,
                                        qsizetype best, QByteArrayView path, QByteArrayView name,
                                        bool isFolder) const
{
    for (const qsizetype length : index.keyLengths) {
        // Only lengths the text can hold: with key lengths 2 and 4 and the name "a.o", only ".o"
        // is looked up.
        if (length <= text.size())
            best = lastMatchOfKey(index, ends ? text.last(length) : text.first(length), best, path,
                                  name, isFolder);
    }
    return best;
}

const GitPattern* PatternList::lastMatch(QByteArrayView path, bool isFolder) const
{
    if (m_patterns.empty())
        return nullptr;
    // Matched in lower case, as every pattern of such a list was made.
    const QByteArray lowered = m_ignoreCase ? asciiLower(path) : QByteArray();
    if (m_ignoreCase)
        path = lowered;
    if (!path.startsWith(m_base))
        return nullptr;
    path = path.sliced(m_base.size());
    // With no "/", lastIndexOf gives -1 and the name is the whole path.
    const QByteArrayView name = path.sliced(path.lastIndexOf('/') + 1);
    qsizetype best = -1;
    best = lastMatchOfKey(m_names, name, best, path, name, isFolder);
    best = lastMatchOfKey(m_paths, path, best, path, name, isFolder);
    best = lastMatchOfParts(m_endings, name, true, best, path, name, isFolder);
    best = lastMatchOfParts(m_nameStarts, name, false, best, path, name, isFolder);
    best = lastMatchOfParts(m_pathStarts, path, false, best, path, name, isFolder);
    // m_others is in rising order, so it is walked from the end and stops at the first number not
    // above best.
    for (auto at = m_others.rbegin(); at != m_others.rend() && *at > best; ++at) {
        const GitPattern& pattern = m_patterns[size_t(*at)];
        // m_others is not split by folderOnly, so folder-only patterns are screened here.
        if ((!pattern.folderOnly || isFolder) && pattern.matches(path, name)) {
            best = *at;
            break;
        }
    }
    return best < 0 ? nullptr : &m_patterns[size_t(best)];
}
