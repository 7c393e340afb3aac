#pragma once

#include "saving/SaveHistory.h"
#include "saving/SaveRecorder.h"

#include <QStringList>

// What an undo did with each file of the save: restored; found as it was before the save
// already (nothing to do); changed since the save, or no longer the file the save put
// there, so left alone; or not restored for another reason (the description names the
// file).
struct UndoReport {
    SaveRecord undone;
    // The save the undo made, which can be undone in turn; no id when nothing was restored.
    SaveRecord undo;
    QStringList restored;
    QStringList alreadyAsBefore;
    QStringList changedSince;
    QStringList failures;

    bool complete() const { return changedSince.isEmpty() && failures.isEmpty(); }
};

// Puts back the old bytes of every file of `save` that still holds what the save wrote, at
// the path the save wrote it (no link followed) and as the very file the save put there,
// each atomically and checked again just before; the restores are a save of their own. With
// `interruptedUndo` (an undo of `save` cut short), that undo is finished instead. Throws
// Failure, restoring nothing, when the save (or that undo) is still under way.
UndoReport undoSave(const SaveHistory& history, const SaveRecord& save, const HistoryLimits& limits,
                    const SaveRecord* interruptedUndo = nullptr);
