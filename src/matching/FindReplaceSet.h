#pragma once

#include <QList>
#include <QString>

// One find-and-replace pair, exactly as entered; either text may be empty.
struct FindReplaceSet {
    QString find;
    QString replace;

    friend bool operator==(const FindReplaceSet&, const FindReplaceSet&) = default;
};

using FindReplaceSets = QList<FindReplaceSet>;
