#include "batch/BatchCommand.h"

#include "matching/Spellings.h"

#include "batch/HistoryCommands.h"
#include "batch/OperandFiles.h"
#include "batch/Output.h"
#include "batch/QuotedName.h"
#include "batch/SetSources.h"
#include "batch/UnifiedDiff.h"
#include "files/FileProbe.h"
#include "files/FolderWalk.h"
#include "platform/Platform.h"
#include "saving/WriteTextFile.h"
#include "support/Failure.h"
#include "support/Paths.h"
#include "text/TextFile.h"

#include <cerrno>

int BatchCommand::run(const QStringList& arguments)
{
    const ParsedArguments parsed = parseBatchArguments(arguments);
    m_out << parsed.out;
    m_errors << parsed.errors;
    if (!parsed.options)
        return parsed.status;
    if (parsed.options->action != BatchAction::Replace)
        return process(*parsed.options, {});
    const CollectedSets sets = readSetSources(*parsed.options);
    m_errors << sets.notices;
    if (sets.error) {
        m_errors << usageErrorText(*sets.error);
        return UsageError;
    }
    return process(*parsed.options, sets.sets);
}

void BatchCommand::reportFailure(const QString& description)
{
    m_failed = true;
    m_errors << BatchProgramName << ": " << description << "\n";
}

// A file that cannot be read is a failure here, not an empty file to pass over.
void BatchCommand::fileUnreadable(const QString& path, const QString& problem)
{
    m_totals->addFailed();
    reportFailure(QStringLiteral("cannot read \"%1\": %2").arg(displayPath(path), problem));
}

int BatchCommand::process(const BatchOptions& options, const FindReplaceSets& setList)
{
    const SaveHistory history;
    // The same settings file as the windows read; never written from here.
    const HistoryLimits limits = historyLimits(
        [](const QString& key) { return storedSetting(programSetting(key), QString()); });
    if (options.action == BatchAction::ListSaves)
        return listSaves(history, m_out, m_errors);
    if (options.action == BatchAction::Undo || options.action == BatchAction::Redo)
        return undoFromCommandLine(history, options.action == BatchAction::Redo, options.saveId,
                                   limits, m_out, m_errors);
    m_options = &options;
    m_setCount = setList.size();
    m_totals.emplace(setList);
    QStringList files;
    try {
        OperandFiles operands(options, [this](const QString& problem) { reportFailure(problem); });
        files = operands.files();
        for (const QString& passedOver : operands.passedOver())
            m_errors << BatchProgramName << ": " << passedOver << "\n";
        m_hiddenFolders = operands.hiddenFolders();
    } catch (const Failure& failure) {
        reportFailure(failure.description() + QStringLiteral(" Nothing was processed."));
        m_options = nullptr;
        return FileFailed;
    }
    const PreparedSets sets(setList);
    std::optional<ResultSaving> saving;
    if (options.write) {
        saving.emplace(limits, history);
        for (const QString& problem : saving->limitProblems())
            m_errors << BatchProgramName << ": " << problem << "\n";
        // A history that cannot be written is told once, not per file.
        if (const std::optional<QString> refused = saving->begin()) {
            reportFailure(*refused);
            m_options = nullptr;
            return FileFailed;
        }
    }
    m_saving = saving ? &*saving : nullptr;
    m_clock.start();
    if (options.ask)
        m_questions = std::make_unique<ChangeQuestions>(m_errors, readAnswer, echoAnswers);
    // Changes are followed for the questions, and where a set may put in what was there, to
    // tell which replacements changed nothing.
    const bool followChanges =
        options.ask || std::any_of(setList.begin(), setList.end(), mayPutInWhatWasThere);
    const RunOutcome outcome =
        runOverFiles(files, sets, {options.matchLog, options.binary, followChanges, options.write},
                     probeFile, *this);
    if (saving)
        saving->finish();
    m_saving = nullptr;
    if (m_progressShown)
        m_errors << "\r\033[K";
    tellUnanswered();
    tellTotals();
    if (!outcome.lostLogLines.isEmpty())
        reportFailure(outcome.lostLogLines.description());
    m_out.flush();
    if (m_out.error() != 0)
        reportFailure(QStringLiteral("cannot write to standard output: %1")
                          .arg(systemErrorText(m_out.error())));
    m_options = nullptr;
    return m_failed ? FileFailed : Success;
}

bool BatchCommand::fileStarted(qsizetype done, qsizetype total, const QString& path)
{
    if (m_questions && m_questions->stopped()) {
        m_filesLeftAlone = total - done; // q: the files after are left alone
        return false;
    }
    if (showProgress && !m_questions && m_clock.elapsed() >= 1000) {
        m_errors << "\r\033[K[" << done + 1 << "/" << total << "] " << displayPath(path).right(60);
        m_progressShown = true;
    }
    return true;
}

void BatchCommand::report(const QString&, int, const QString& description)
{
    reportFailure(description);
}

// Saved files are told of once their group is on the disk; every file goes the same way
// when saving, so that the lines stay in list order.
void BatchCommand::fileDone(FileResult result)
{
    if (!askAndCheck(result))
        return;
    result.changes.reset(); // followed for the questions only
    if (m_options->diff && !result.binary && !result.unchanged)
        showDiff(result);
    if (!m_saving) {
        tell(result, {});
        return;
    }
    m_saving->save(std::move(result),
                   [this](const FileResult& saved, const ResultSaving::Outcome& outcome) {
                       tell(saved, outcome);
                   });
}

// With --ask, only the changes made are the file's new text. A text worked in UTF-16
// (because a set put in characters the file's encoding cannot hold) goes back to the file's
// encoding when what is left of it fits, and is refused by name when it does not, in a dry
// run, a diff and a save alike. False when the file goes no further.
bool BatchCommand::askAndCheck(FileResult& result)
{
    if (result.binary || result.unchanged)
        return true;
    try {
        if (m_questions) {
            result = m_questions->ask(std::move(result));
            // Counted now: a saved file is told of later, when the next may have been asked.
            m_totals->addLeftOut(m_questions->leftOutOfLast());
        }
    } catch (const Failure& failure) {
        m_totals->add(result, RunTotals::Verdict::Failed);
        reportFailure(failure.description());
        return false;
    }
    if (result.unchanged || result.newText.encoding() == result.fileEncoding)
        return true;
    if (std::optional<EncodedText> back = result.newText.convertedTo(result.fileEncoding)) {
        result.newText = std::move(*back);
        return true;
    }
    m_totals->add(result, RunTotals::Verdict::Refused);
    reportFailure(unrepresentableFailure(result.path, result.fileEncoding).description());
    return false;
}

// The run summed up on standard error, after everything else: a script reading standard
// output is not disturbed. Sets that act on one another are a possible problem, told even
// with --quiet.
void BatchCommand::tellTotals()
{
    for (qsizetype skipped = 0; skipped < m_filesLeftAlone; ++skipped)
        m_totals->addNotProcessed();
    if (!m_options->quiet) {
        m_errors << m_totals->summary(m_options->write ? QStringLiteral("changed")
                                                       : QStringLiteral("would change"))
                 << "\n";
        const QString notChanged = m_totals->notChanged();
        if (!notChanged.isEmpty())
            m_errors << QStringLiteral("not changed: ") << notChanged << "\n";
        for (const QString& dead : m_totals->deadSets(10))
            m_errors << dead << "\n";
        for (const QString& found : m_totals->spellingLines(20))
            m_errors << found << "\n";
        if (!m_hiddenFolders.isEmpty())
            m_errors << hiddenFoldersText(m_hiddenFolders) << " (--hidden walks them)\n";
    }
    for (const QString& interaction : m_totals->interactions())
        m_errors << QStringLiteral("warning: ") << interaction << "\n";
    m_totals.reset();
}

// A script that gave too few answers learns it: what was left out, and what was not read.
void BatchCommand::tellUnanswered()
{
    if (!m_questions || m_questions->unanswered() == 0)
        return;
    const qint64 changes = m_questions->unanswered();
    QString told = QStringLiteral("the answers ended before every change was answered: %1 of "
                                  "\"%2\" %3 left out")
                       .arg(changes == 1 ? QStringLiteral("1 change")
                                         : QStringLiteral("%1 changes").arg(changes),
                            displayPath(m_questions->unansweredFile()),
                            changes == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    if (m_filesLeftAlone > 0)
        told += QStringLiteral(", and %1 after it %2 not processed")
                    .arg(m_filesLeftAlone == 1 ? QStringLiteral("1 file")
                                               : QStringLiteral("%1 files").arg(m_filesLeftAlone),
                         m_filesLeftAlone == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    reportFailure(told + u'.');
}

// What became of a file: "unchanged", "would change" or "changed", or why it was not saved.
void BatchCommand::tell(const FileResult& result, const ResultSaving::Outcome& outcome)
{
    m_totals->add(result,
                  outcome.failed ? RunTotals::Verdict::Failed : RunTotals::verdictOf(result));
    if (result.binary) {
        // A diff is a patch and nothing else: what is not part of it goes to standard error.
        if (!m_options->quiet)
            (m_options->diff ? m_errors : m_out)
                << QStringLiteral("skipped (binary): ") + quotedName(result.path) + u'\n';
        return;
    }
    if (outcome.failed) {
        m_failed = true;
        if (!outcome.failure.isEmpty()) // else named in the failure of an earlier file
            reportFailure(outcome.failure);
        return;
    }
    if (m_options->diff || (m_options->quiet && result.unchanged))
        return;
    const QString verdict = result.unchanged   ? QStringLiteral("unchanged")
                            : m_options->write ? QStringLiteral("changed")
                                               : QStringLiteral("would change");
    m_out
        << verdict + QStringLiteral(": ") + quotedName(result.path) +
               QStringLiteral(" (%1 of %2 sets matched)\n").arg(result.matchedSets).arg(m_setCount);
}

// The file as it is on disk, against its new text, both as the file's bytes. A patch holds
// 8-bit text only: a UTF-16 file's change is told on standard error instead.
void BatchCommand::showDiff(const FileResult& result)
{
    if (unitSize(result.fileEncoding) == 2) {
        m_errors << QStringLiteral("would change (UTF-16, which a patch cannot hold): ") +
                        quotedName(result.path) + u'\n';
        return;
    }
    try {
        // The bytes on disk now: an empty file is no text at all, not the reader's marker.
        const TextFileContent current = readTextFile(result.path);
        const QByteArray before = current.text.bytes();
        m_out.write(unifiedDiff(before, result.newText.bytes(),
                                patchName(result.path, "a/").toUtf8(),
                                patchName(result.path, "b/").toUtf8()));
    } catch (const Failure& failure) {
        reportFailure(failure.description());
    } catch (const std::bad_alloc&) {
        reportFailure(outOfMemoryFailure(result.path).description());
    }
}
