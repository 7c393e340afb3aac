#pragma once

#include <QList>
#include <QString>

// One find-and-replace pair, exactly as entered; either text may be empty. A set of whole
// words replaces only occurrences with no word character (see isWordCharacter) just before
// or just after them.
struct FindReplaceSet {
    QString find;
    QString replace;
    bool wholeWords = false;

    friend bool operator==(const FindReplaceSet&, const FindReplaceSet&) = default;
};

using FindReplaceSets = QList<FindReplaceSet>;
