#pragma once

#include "matching/FindReplaceSet.h"

#include <QStringList>

// What resting on a set shows of what it finds: for a set of all spellings, each spelling it
// finds with what replaces it ("mbedTLS → wolfSSL"), at most `most` and "and 17 more", and
// the kinds it leaves out; for a set that ignores case, that it does. Empty for a set without
// those marks.
QStringList spellingsTold(const FindReplaceSet& set, qsizetype most = 20);

class Platform;
class SetList;

// "Spellings...": asks which kinds of spelling the set at `index` takes, each with its
// plainest spelling, and sets them (none ticked takes the All Spellings mark away). A set of
// one word has none to choose: the user is told so.
void chooseSpellingKinds(Platform& platform, SetList& sets, qsizetype index);
