#pragma once

#include "engine/FindReplaceSet.h"

#include <vector>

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
        qsizetype hit = text.indexOf(set.find, 0, Qt::CaseSensitive);
        matched.push_back(hit >= 0);
        for (; hit >= 0; hit = text.indexOf(set.find, from, Qt::CaseSensitive)) {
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
