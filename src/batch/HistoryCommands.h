#pragma once

#include "saving/SaveHistory.h"

class Output;

// --list-saves, --undo and --redo of the batch command. Each returns the exit status: 0, 1
// when a file was left alone or failed (or there is nothing to undo, or the history cannot be
// used), 2 for an unknown save. What was left out of the history is told on `errors`.
int listSaves(const SaveHistory& history, Output& out, Output& errors);
// Undoes save `id`; without one, the last save in effect of a file under the current folder,
// or, with `redo`, takes the last undo back.
int undoFromCommandLine(const SaveHistory& history, bool redo, const QString& id,
                        const HistoryLimits& limits, Output& out, Output& errors);
