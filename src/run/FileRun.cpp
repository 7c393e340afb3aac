#include "run/FileRun.h"

#include "support/ErrorTrap.h"
#include "support/OrderedWork.h"

#include <condition_variable>
#include <mutex>

namespace
{

using Site = ErrorSites::StartReplacing;

// Files read and replaced ahead of the sink: enough to keep every core busy while the
// sink's thread logs, shows or saves the one before, small files too (each hand-over that
// finds no work waiting costs a wake-up); and no more bytes than this held by files ahead
// (a larger file still goes, alone).
constexpr size_t FilesAhead = 256;
constexpr qint64 BytesAhead = qint64(64) << 20;

struct Report {
    QString location;
    int statement;
    QString description;
};

// A file looked at, read and replaced on a worker, with the failures met on the way, for
// the sink to hear of on its own thread.
struct FileWork {
    FileProbe probe;
    ProcessedFile file;
    std::vector<Report> reports;
    qint64 sizeAhead = 0;
};

class ParallelRun
{
public:
    ParallelRun(const QStringList& files, const PreparedSets& sets, const RunSettings& settings,
                const FileProber& look)
        : m_files(files), m_sets(sets), m_settings(settings), m_probe(look),
          m_work(OrderedWork<FileWork>::coreCount())
    {
    }

    void flushLog(RunOutcome& outcome) { m_log.flush(outcome.lostLogLines); }

    ~ParallelRun()
    {
        {
            const std::lock_guard lock(m_budgetMutex);
            m_stopping = true;
        }
        m_budgetChanged.notify_all();
    }

    // Hands the next file to the sink: false when the sink stopped the run there.
    bool handOver(RunSink& sink, RunOutcome& outcome)
    {
        const qsizetype index = m_handedOver++;
        giveWorkAhead();
        if (!sink.fileStarted(index, m_files.size(), m_files[index]))
            return false;
        changeBudget([&] { m_sinkWaitsFor = index; });
        FileWork work = m_work.takeOldest();
        changeBudget([&] { m_bytesAhead -= work.sizeAhead; });
        for (const Report& report : work.reports)
            sink.report(report.location, report.statement, report.description);
        if (!work.probe.problem.isEmpty())
            sink.fileUnreadable(m_files[index], work.probe.problem);
        if (m_settings.writeMatchLog)
            logProcessedFile(work.file, m_sets, m_log, outcome.lostLogLines);
        if (work.file.result) {
            ++outcome.processed;
            sink.fileDone(std::move(*work.file.result));
        }
        return true;
    }

private:
    void giveWorkAhead()
    {
        for (; m_given < m_files.size() && m_given < m_handedOver + qsizetype(FilesAhead);
             ++m_given) {
            m_work.give(
                [this, path = m_files[m_given], index = m_given] { return process(path, index); });
        }
    }

    template <typename Change> void changeBudget(Change&& change)
    {
        {
            const std::lock_guard lock(m_budgetMutex);
            change();
        }
        m_budgetChanged.notify_all();
    }

    // Waits until the file's bytes fit beside those of the files ahead of the sink, or the
    // sink waits for this very file; false when the run ends first.
    bool holdBytes(qsizetype index, qint64 size)
    {
        std::unique_lock lock(m_budgetMutex);
        const auto fits = [&] {
            return m_stopping || index <= m_sinkWaitsFor || m_bytesAhead == 0 ||
                   m_bytesAhead + size <= BytesAhead;
        };
        if (!fits()) {
            lock.unlock();
            m_work.jobWaitsForTaker();
            lock.lock();
            m_budgetChanged.wait(lock, fits);
            lock.unlock();
            m_work.jobGoesOn();
            lock.lock();
        }
        if (m_stopping)
            return false;
        m_bytesAhead += size;
        return true;
    }

    FileWork process(const QString& path, qsizetype index)
    {
        FileWork work;
        const ErrorReporter record = [&work](const QString& location, int statement,
                                             const QString& description) {
            work.reports.push_back({location, statement, description});
        };
        ErrorTrap runTrap(record, Site::site);
        ErrorTrap fileTrap(record, ErrorSites::ProcessFile::site);
        // A look that fails to tell goes on to read the file, as a failed test does.
        // The file the look opened is closed when this job ends, not held with its outcome.
        std::shared_ptr<RegularFile> opened;
        if (!runTrap.test(Site::CheckFileSize, [&] {
                work.probe = m_probe(path);
                opened = std::exchange(work.probe.opened, nullptr);
                return work.probe.size > 0;
            }))
            return work;
        if (!holdBytes(index, work.probe.size))
            return work;
        work.sizeAhead = work.probe.size;
        runTrap.run(Site::ProcessFile, [&] {
            work.file = processFile(path, m_sets, m_settings, fileTrap, opened.get());
        });
        return work;
    }

    const QStringList& m_files;
    const PreparedSets& m_sets;
    const RunSettings& m_settings;
    const FileProber& m_probe;
    qsizetype m_given = 0;
    qsizetype m_handedOver = 0;
    // Shared with the workers.
    std::mutex m_budgetMutex;
    std::condition_variable m_budgetChanged;
    qint64 m_bytesAhead = 0;
    qsizetype m_sinkWaitsFor = -1;
    bool m_stopping = false;
    MatchLogWriter m_log;
    // Last, so that it is dropped first: its jobs use the members above.
    OrderedWork<FileWork> m_work;
};

} // namespace

RunOutcome runOverFiles(const QStringList& files, const PreparedSets& sets,
                        const RunSettings& settings, const FileProber& look, RunSink& sink)
{
    RunOutcome outcome;
    ParallelRun run(files, sets, settings, look);
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (!run.handOver(sink, outcome)) {
            outcome.stopped = true; // the files read ahead are dropped, unseen and unlogged
            break;
        }
    }
    run.flushLog(outcome);
    return outcome;
}
