#pragma once

#include "engine/FindReplaceSet.h"

#include <vector>

// The obvious way, character by character, that the engine must agree with exactly.
inline QString referenceApply(QString text, const FindReplaceSets& sets, std::vector<char>& matched)
{
    matched.clear();
    for (const FindReplaceSet& set : sets) {
        if (set.find.isEmpty()) {
            matched.push_back(!text.isEmpty());
            continue;
        }
        QString out;
        qsizetype from = 0;
        qsizetype hit = text.indexOf(set.find, 0, Qt::CaseSensitive);
        matched.push_back(hit >= 0);
        for (; hit >= 0; hit = text.indexOf(set.find, from, Qt::CaseSensitive)) {
            out += QStringView(text).mid(from, hit - from);
            out += set.replace;
            from = hit + set.find.size();
        }
        out += QStringView(text).mid(from);
        text = out;
    }
    return text;
}
