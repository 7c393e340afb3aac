#pragma once

#include "batch/BatchArguments.h"

#include <optional>

// The sets of a batch run, from its sources in command-line order: the sets files (read with
// the separator given) and the --find/--replace pairs; with --whole-words every set is one
// of whole words.
struct CollectedSets {
    FindReplaceSets sets;
    // The lines of sets files with pieces left out, a line of standard error each.
    QString notices;
    // Why a sets file could not be read (a usage error); then no sets.
    std::optional<QString> error;
};

CollectedSets readSetSources(const BatchOptions& options);
