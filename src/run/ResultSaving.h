#pragma once

#include "run/FileResult.h"
#include "saving/GroupedSaves.h"
#include "saving/HistoryLimits.h"
#include "saving/SaveHistory.h"
#include "saving/SaveRecorder.h"

#include <QStringList>
#include <functional>
#include <optional>

// Saving a run's results, the one way the windows and the batch command save: each file's
// new text in its own encoding, written atomically in groups (GroupedSaves), and each file's
// old bytes kept first in the history of saves (SaveRecorder), so that the whole save can be
// undone. Each file is told of in the order given, once its group is on the disk.
class ResultSaving
{
public:
    // What became of one file: written, or held the new text already (not failed), or left
    // as it was; `holds` is what it holds then. A failure told with an earlier file's (one
    // reason for many) has no description of its own.
    struct Outcome {
        bool failed = false;
        QString failure;
        FileFingerprint holds;
    };
    using Told = std::function<void(const FileResult& result, const Outcome& outcome)>;

    explicit ResultSaving(const HistoryLimits& limits, SaveHistory history = SaveHistory());
    ~ResultSaving();
    ResultSaving(const ResultSaving&) = delete;
    ResultSaving& operator=(const ResultSaving&) = delete;

    // What is wrong with the limits (they are then not applied), to be told.
    const QStringList& limitProblems() const { return m_limits.problems; }
    // Opens the save in the history, so that a history that cannot take it is told once,
    // before any file: why, when nothing may be saved.
    std::optional<QString> begin();
    // A result to save; one the run left as it was is only told of, in its turn. Its text is
    // dropped once it is written out.
    void save(FileResult result, Told told);
    // Completes every save; the history gets the save's manifest. The save as the history
    // holds it (no id when no file was replaced).
    SaveRecord finish();

private:
    HistoryLimits m_limits;
    SaveRecorder m_recorder;
    GroupedSaves m_saves;
    std::optional<SaveRecord> m_record; // once finished
};
