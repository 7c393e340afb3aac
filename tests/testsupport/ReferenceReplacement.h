#pragma once

#include "matching/FindReplaceSet.h"

#include <algorithm>
#include <limits>
#include <vector>

// A word character as the reference sees it: a letter, a decimal digit, a mark, or "_".
inline bool referenceWordCharacter(char32_t character)
{
    return character == U'_' || QChar::isLetter(character) || QChar::isDigit(character) ||
           QChar::isMark(character);
}

// The whole character (surrogate pairs joined) that ends at `end`, or starts at `at`.
inline char32_t referenceCharacterBefore(const QString& text, qsizetype end)
{
    if (end >= 2 && text[end - 1].isLowSurrogate() && text[end - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[end - 2], text[end - 1]);
    return text[end - 1].unicode();
}

inline char32_t referenceCharacterAt(const QString& text, qsizetype at)
{
    if (at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[at], text[at + 1]);
    return text[at].unicode();
}

// The next occurrence of the set's find text at or after `from` that the set replaces: for a
// set of whole words, one with no word character just before or after it.
inline qsizetype referenceFind(const QString& text, const FindReplaceSet& set, qsizetype from)
{
    for (qsizetype hit = text.indexOf(set.find, from); hit >= 0;
         hit = text.indexOf(set.find, hit + 1)) {
        const qsizetype end = hit + set.find.size();
        const bool wordBefore =
            hit > 0 && referenceWordCharacter(referenceCharacterBefore(text, hit));
        const bool wordAfter =
            end < text.size() && referenceWordCharacter(referenceCharacterAt(text, end));
        if (!set.wholeWords || (!wordBefore && !wordAfter))
            return hit;
    }
    return -1;
}

// The obvious way, character by character, that the engine must agree with exactly; with
// `replacements`, also how many times each set replaced its find text.
inline QString referenceApply(QString text, const FindReplaceSets& sets, std::vector<char>& matched,
                              std::vector<qint64>* replacements = nullptr)
{
    matched.clear();
    if (replacements)
        replacements->assign(size_t(sets.size()), 0);
    for (qsizetype i = 0; i < sets.size(); ++i) {
        const FindReplaceSet& set = sets[i];
        if (set.find.isEmpty()) {
            matched.push_back(!text.isEmpty());
            continue;
        }
        QString out;
        qsizetype from = 0;
        qsizetype hit = referenceFind(text, set, 0);
        matched.push_back(hit >= 0);
        for (; hit >= 0; hit = referenceFind(text, set, from)) {
            if (replacements)
                ++(*replacements)[size_t(i)];
            out += QStringView(text).mid(from, hit - from);
            out += set.replace;
            from = hit + set.find.size();
        }
        out += QStringView(text).mid(from);
        text = out;
    }
    return text;
}

// A change as the reference sees it: where it stands in the new text (in characters), what
// it replaced and the first and last set that made it.
struct ReferenceChange {
    qsizetype begin = 0;
    qsizetype end = 0;
    QString oldText;
    qsizetype firstSet = 0;
    qsizetype lastSet = 0;
    friend bool operator==(const ReferenceChange&, const ReferenceChange&) = default;
};

// The changes, by following every character: each character of the text is an original
// one or belongs to the replacement that put it in; a replacement joins those whose
// characters it replaced (and the deletions strictly inside what it replaced). A change is
// a run of characters of one such group, or a deletion whose group kept no character.
inline std::vector<ReferenceChange> referenceChanges(const QString& original,
                                                     const FindReplaceSets& sets)
{
    struct Group {
        qsizetype parent, firstSet, lastSet, oldMin, oldMax;
    };
    std::vector<Group> groups;
    const auto root = [&](qsizetype group) {
        while (groups[size_t(group)].parent != group)
            group = groups[size_t(group)].parent;
        return group;
    };
    QString text = original;
    // Per character: its index in the original (>= 0), or -1 - its group.
    std::vector<qsizetype> origin(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i)
        origin[size_t(i)] = i;
    std::vector<std::pair<qsizetype, qsizetype>> deletions; // (position, group), in order
    for (qsizetype s = 0; s < sets.size(); ++s) {
        const QString& find = sets[s].find;
        if (find.isEmpty())
            continue;
        QString out;
        std::vector<qsizetype> outOrigin;
        std::vector<std::pair<qsizetype, qsizetype>> outDeletions;
        size_t nextDeletion = 0;
        const auto keepDeletionsUpTo = [&](qsizetype position, qsizetype shift, bool inclusive) {
            while (nextDeletion < deletions.size() &&
                   (deletions[nextDeletion].first < position ||
                    (inclusive && deletions[nextDeletion].first == position))) {
                outDeletions.push_back(
                    {deletions[nextDeletion].first + shift, deletions[nextDeletion].second});
                ++nextDeletion;
            }
        };
        qsizetype from = 0;
        for (qsizetype hit = referenceFind(text, sets[s], 0); hit >= 0;
             hit = referenceFind(text, sets[s], from)) {
            const qsizetype shift = out.size() - from;
            for (qsizetype i = from; i < hit; ++i) {
                out += text[i];
                outOrigin.push_back(origin[size_t(i)]);
            }
            keepDeletionsUpTo(hit, shift, true);
            const qsizetype group = qsizetype(groups.size());
            groups.push_back({group, s, s, std::numeric_limits<qsizetype>::max(), -1});
            const auto join = [&](qsizetype other) {
                other = root(other);
                if (other == group)
                    return;
                Group& joined = groups[size_t(other)];
                joined.parent = group;
                groups[size_t(group)].firstSet =
                    std::min(groups[size_t(group)].firstSet, joined.firstSet);
                groups[size_t(group)].oldMin =
                    std::min(groups[size_t(group)].oldMin, joined.oldMin);
                groups[size_t(group)].oldMax =
                    std::max(groups[size_t(group)].oldMax, joined.oldMax);
            };
            for (qsizetype i = hit; i < hit + find.size(); ++i) {
                const qsizetype o = origin[size_t(i)];
                if (o >= 0) {
                    groups[size_t(group)].oldMin = std::min(groups[size_t(group)].oldMin, o);
                    groups[size_t(group)].oldMax = std::max(groups[size_t(group)].oldMax, o);
                } else {
                    join(-1 - o);
                }
            }
            while (nextDeletion < deletions.size() &&
                   deletions[nextDeletion].first < hit + find.size())
                join(deletions[nextDeletion++].second);
            if (sets[s].replace.isEmpty())
                outDeletions.push_back({out.size(), group});
            for (QChar c : sets[s].replace) {
                out += c;
                outOrigin.push_back(-1 - group);
            }
            from = hit + find.size();
        }
        const qsizetype shift = out.size() - from;
        for (qsizetype i = from; i < text.size(); ++i) {
            out += text[i];
            outOrigin.push_back(origin[size_t(i)]);
        }
        keepDeletionsUpTo(text.size(), shift, true);
        text = out;
        origin = outOrigin;
        deletions = outDeletions;
    }

    std::vector<ReferenceChange> changes;
    const auto changeOf = [&](qsizetype group, qsizetype begin, qsizetype end) {
        const Group& g = groups[size_t(group)];
        return ReferenceChange{begin, end, original.mid(g.oldMin, g.oldMax - g.oldMin + 1),
                               g.firstSet, g.lastSet};
    };
    std::vector<char> hasCharacters(groups.size(), 0);
    for (qsizetype i = 0; i < text.size();) {
        if (origin[size_t(i)] >= 0) {
            ++i;
            continue;
        }
        const qsizetype group = root(-1 - origin[size_t(i)]);
        hasCharacters[size_t(group)] = 1;
        qsizetype end = i + 1;
        while (end < text.size() && origin[size_t(end)] < 0 &&
               root(-1 - origin[size_t(end)]) == group)
            ++end;
        changes.push_back(changeOf(group, i, end));
        i = end;
    }
    // A group left without characters is one deletion, however many it joined.
    for (const auto& [position, group] : deletions) {
        if (!hasCharacters[size_t(root(group))]) {
            hasCharacters[size_t(root(group))] = 1;
            changes.push_back(changeOf(root(group), position, position));
        }
    }
    std::stable_sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) {
        return std::pair(a.begin, a.end) < std::pair(b.begin, b.end);
    });
    return changes;
}
