#pragma once

#include "engine/SaveHistory.h"

class Output;

// --list-saves and --undo of the batch command. Each returns the exit status: 0, 1 when a
// file was left alone or failed (or there is nothing to undo), 2 for an unknown save.
int listSaves(const SaveHistory& history, Output& out);
int undoFromCommandLine(const SaveHistory& history, const QString& id, const HistoryLimits& limits,
                        Output& out, Output& errors);
