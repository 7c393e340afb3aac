#pragma once

#include "matching/FindReplaceSet.h"

#include <vector>

// How the sets of a list act on one another, told before a run's results are saved, so that
// an unintended chain is seen: a set whose find text stands in an earlier set's replace text
// changes what that set put in (a chain); a set whose find text holds another's, stands in
// it, or begins with two characters or more that end it may find what the other would (an
// overlap). Sets are numbered
// from 0; `other` is the earlier of the two.
struct SetInteraction {
    enum class Kind { Chain, Overlap };
    qsizetype set = 0;
    qsizetype other = 0;
    Kind kind = Kind::Chain;

    friend bool operator==(const SetInteraction&, const SetInteraction&) = default;
};

struct SetInteractions {
    // In the order of the sets, at most `most` of them.
    std::vector<SetInteraction> found;
    // How many more there are.
    qsizetype more = 0;
};

// Chains and find texts held in others are found for lists of any length (with the
// automaton); find texts that only overlap at their ends, for lists of up to 2,000 find
// texts (sets alike count once). Every pair is counted, however many.
SetInteractions interactionsOf(const FindReplaceSets& sets, qsizetype most = 100);

// "set 7 changes what set 3 put in", "set 7's find text overlaps set 3's" (numbered from 1).
QString describe(const SetInteraction& interaction);
