#pragma once

#include "matching/FindReplaceSet.h"
#include "run/FileResult.h"
#include "support/Counted.h"

#include <QHash>
#include <QStringList>
#include <vector>

// A set's text on one short line: line breaks as a return sign, a long text cut.
QString oneLine(QString text, qsizetype most = 40);

// What a run did, counted as its files' results come in: how many files were listed,
// changed, left as they were, binary, refused (their new text could not be held in their
// encoding) or failed (unreadable, or not saved); its changes and how many of them are left out;
// per set, its replacements and the files it changed; and the sets of the list that act on one
// another. The windows show it as the run's totals, the batch command sums a run up with it.
class RunTotals
{
public:
    explicit RunTotals(FindReplaceSets sets);

    enum class Verdict { Changed, Unchanged, Binary, Refused, Failed };
    // A file's result, and what became of it: `leftOut` of its changes were left out.
    void add(const FileResult& result, Verdict verdict, qint64 leftOut = 0);
    // Changes left out of a file told of apart from its result.
    void addLeftOut(qint64 leftOut) { m_leftOut += leftOut; }
    // A file that failed before it had a result (it could not be read).
    void addFailed()
    {
        ++m_listed;
        ++m_files[size_t(Verdict::Failed)];
    }
    // One more file listed that was never read (the run stopped before it).
    void addNotProcessed() { ++m_listed; }
    static Verdict verdictOf(const FileResult& result);

    qsizetype listed() const { return m_listed; }
    qsizetype files(Verdict verdict) const { return m_files[size_t(verdict)]; }
    // The changes of the files the run changed, counted as changeCount counts them.
    qint64 changes() const { return m_changes; }
    qint64 replacements() const { return m_replacements; }
    qint64 leftOut() const { return m_leftOut; }
    const FindReplaceSets& sets() const { return m_sets; }

    // "30 of 1,017 files would change: 89 replacements by 1 of 1 sets", `verb` being
    // "would change" or "changed", with "89 replacements, 3 of them changed nothing, by"
    // when some put in what was there; then ", 3 left out" when some are.
    QString summary(const QString& verb) const;
    // "985 unchanged, 2 binary, 1 refused, 1 failed", what was not changed; empty when
    // every file was.
    QString notChanged() const;
    // The sets that matched nothing, "set 4 (grey to gray) matched nothing", at most `most`
    // of them and a line for the rest.
    QStringList deadSets(qsizetype most) const;
    // "set 7 changes what set 3 put in", for each pair of sets that act on one another.
    QStringList interactions() const;
    // Every set's line, "set 1 (colour to color): 89 replacements in 30 files".
    QStringList setLines() const;
    // For each set that finds other spellings (all spellings, ignore case, keep case) and
    // found something, what it found, the most found first: "set 1 (mbed_tls to wolf_ssl): mbedtls
    // 163, mbedTLS 155, MbedTLS 11", at most `mostTexts` of them and "and 4 more"; at most
    // `mostSets` lines and one for the rest.
    QStringList spellingLines(qsizetype mostSets = 100, qsizetype mostTexts = 20) const;
    // All of it, as the review shows it.
    QString report() const;

private:
    QString setName(qsizetype set) const;
    // "89 replacements", and ", 3 of them changed nothing" when some did.
    QString replacementsText() const;
    QString changedNothingText() const;
    bool foundWithoutReplacing(qsizetype set) const;
    qsizetype notProcessed() const;

    FindReplaceSets m_sets;
    qsizetype m_listed = 0;
    std::vector<qsizetype> m_files = std::vector<qsizetype>(5, 0);
    qint64 m_changes = 0;
    qint64 m_replacements = 0;
    qsizetype m_textsRead = 0; // files whose text the sets were applied to
    qint64 m_replacementsThatChangedNothing = 0;
    qint64 m_leftOut = 0;
    std::vector<qint64> m_replacementsBySet;
    std::vector<qsizetype> m_filesBySet;
    std::vector<QHash<QString, qint64>> m_spellingsBySet;
};
