/*
 * Runs runOverFiles over hundreds of seeded random files and checks what the run tells its sink
 * against what reading and replacing each file on its own gives. init points TEMP at the object's
 * temporary folder before each test, so the backups log the run appends to lands there and can be
 * read back. The tests cover list order with per-file results, a run stopped by the sink and the
 * log lines it leaves, and files probed as too large to read ahead of the sink.
 */
#include "run/FileRun.h"
#include "run/MatchLog.h"
#include "testsupport/FileHelpers.h"
#include "testsupport/RunRecording.h"
#include "text/FileSystem.h"
#include "text/TextFile.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestParallelRun : public QObject
{
    Q_OBJECT

private:
    // One folder shared by every test of this object, so files and the backups log from earlier
    // tests are still there when later ones run.
    QTemporaryDir m_dir;

private Q_SLOTS:
    // Runs before each test function, so the log path follows TEMP into m_dir even if a test
    // changed it.
    void init() { qputenv("TEMP", m_dir.path().toUtf8()); }

    // Files are read and replaced on several threads, yet the sink hears of each in list
    // order, after its start and before the next one's, with the result one file alone gets.
    void filesAreToldInListOrderWithTheResultsOfOneAtATime_data()
    {
        // Four rows with seeds 1 to 4; a seeded QRandomGenerator gives the same files and sets on
        // every run, so a failing row can be repeated.
        QTest::addColumn<int>("seed");
        for (int seed = 1; seed <= 4; ++seed)
            QTest::addRow("random sets %d", seed) << seed;
    }

    void filesAreToldInListOrderWithTheResultsOfOneAtATime()
    {
        QFETCH(int, seed);
        QRandomGenerator random{quint32(seed)};
        const QString folder = m_dir.filePath(QStringLiteral("order%1").arg(seed));
        // 300 files, each seed in its own folder, so the rows never read each other's files.
        const QStringList files = writeRandomFiles(folder, random, 300);
        FindReplaceSets list;
        // bounded(1, 30) excludes 30, so there are 1 to 29 sets, each find text ending with one of
        // Pieces picked at random.
        for (int i = random.bounded(1, 30); i > 0; --i)
            list.append({randomText(random, 2) + Pieces[random.bounded(int(Pieces.size()))],
                         randomText(random, 3)});
        const PreparedSets sets(list);
        RecordingSink sink;
        const RunOutcome outcome = runOverFiles(files, sets, {false, false}, lookAtFile, sink);

        // Builds the calls and results that handling the files one at a time, in list order, would
        // give.
        QStringList expected;
        QList<FileResult> alone;
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QString name = QFileInfo(files[i]).fileName();
            expected << QStringLiteral("start %1 %2").arg(i).arg(name);
            // The expected calls treat indices with i % 37 == 5 or i % 41 == 7 as unreadable, for
            // example 5, 7, 42 and 48: they get a start and an unreadable call but no result, so
            // they stay out of alone.
            if (i % 37 == 5 || i % 41 == 7) {
                expected << "unreadable " + name;
                continue;
            }
            expected << "done " + name;
            // Binary files are expected as unchanged binary results with no new text; the others
            // get sets.apply on their text alone, which is the result the threaded run must match.
            const TextFileContent content = readTextFile(files[i], BinaryFiles::Skip);
            if (content.kind == TextFileContent::Kind::Binary) {
                alone << FileResult{.path = files[i], .unchanged = true, .binary = true};
                continue;
            }
            const ReplacementOutcome one = sets.apply(content.text);
            alone << FileResult{.path = files[i],
                                .newText = one.text,
                                .fileEncoding = content.text.encoding(),
                                .unchanged = !one.changed};
        }
        QCOMPARE(sink.calls, expected);
        // processed counts every file that got a result, binary ones included, so it must equal
        // alone.size().
        QCOMPARE(outcome.processed, alone.size());
        // sink.results holds only finished files, in the order told, so index i lines up with
        // alone[i].
        for (qsizetype i = 0; i < alone.size(); ++i) {
            QCOMPARE(sink.results[i].path, alone[i].path);
            QCOMPARE(sink.results[i].newText, alone[i].newText);
            QCOMPARE(sink.results[i].unchanged, alone[i].unchanged);
            QCOMPARE(sink.results[i].binary, alone[i].binary);
        }
    }

    // Stopped at a file, the run tells nothing more and logs only the files before it, though
    // later files may have been read already.
    void aStoppedRunLogsOnlyTheFilesItTold()
    {
        QRandomGenerator random(12);
        const QStringList files = writeRandomFiles(m_dir.filePath("stop"), random, 100);
        // Earlier tests of this object append to the same log; removing it leaves only this run's
        // lines to count.
        QFile::remove(m_dir.filePath("backups.log"));
        const PreparedSets sets(FindReplaceSets{{"a", "b"}});
        RecordingSink sink;
        // The sink refuses the start of the file at index 50, so that start must be the last call
        // and no done may follow it.
        sink.stopAt = 50;
        const RunOutcome outcome = runOverFiles(files, sets, {}, lookAtFile, sink);
        QVERIFY(outcome.stopped);
        QCOMPARE(sink.calls.last(), "start 50 f050.txt");
        const QStringList lines = QString::fromUtf8(readBytes(m_dir.filePath("backups.log")))
                                      .split("\r\n", Qt::SkipEmptyParts);
        // Binary files are told of, and not logged.
        const auto binary = std::count_if(sink.results.begin(), sink.results.end(),
                                          [](const FileResult& result) { return result.binary; });
        // Guards the subtraction below: with no binary results the test could not show that binary
        // files stay out of the log.
        QVERIFY(binary > 0);
        // With one set, each logged file gives exactly one line, so the lines equal the processed
        // files minus the binary ones.
        QCOMPARE(lines.size(), outcome.processed - binary);
        const auto lastText = std::find_if(sink.results.rbegin(), sink.results.rend(),
                                           [](const FileResult& result) { return !result.binary; });
        // The newest line must name the last non-binary file told, found by searching results from
        // the back.
        QVERIFY(lines.last().contains(lastText->path));
        // Every logged path must carry a number under 50, so no file read ahead of the stop
        // reached the log.
        static const QRegularExpression number("/f(\\d+)\\.txt");
        for (const QString& line : lines)
            QVERIFY2(number.match(line).captured(1).toInt() < 50, qPrintable(line));
    }

    // Files said to be larger than what may be held ahead of the sink wait for it, one at a
    // time, yet every one is read, in order; a run stopped meanwhile lets the waiting go.
    void filesTooLargeToHoldAheadWaitForTheSink()
    {
        QRandomGenerator random(13);
        const QStringList files = writeRandomFiles(m_dir.filePath("large"), random, 120);
        // Claims 40 MiB (40 << 20, 41,943,040 bytes) for every file the probe found no problem
        // with, so the run treats each as too large to hold ahead of the sink.
        const FileProber large = [](const QString& path) {
            FileProbe probe = lookAtFile(path);
            if (probe.problem.isEmpty())
                probe.size = qint64(40) << 20;
            return probe;
        };
        const PreparedSets sets(FindReplaceSets{{"a", "b"}});
        RecordingSink all;
        const RunOutcome outcome = runOverFiles(files, sets, {false, false}, large, all);
        // The run must finish unstopped, tell a done for each processed file and end with the last
        // of the 120 files.
        QVERIFY(!outcome.stopped);
        QCOMPARE(all.calls.filter(QRegularExpression("^done ")).size(), outcome.processed);
        QCOMPARE(all.calls.last(), "done f119.txt");

        RecordingSink stopping;
        stopping.stopAt = 30;
        // A second run, stopped at index 30 while large files wait, must still return, with the
        // refused start as its last call.
        QVERIFY(runOverFiles(files, sets, {false, false}, large, stopping).stopped);
        QCOMPARE(stopping.calls.last(), "start 30 f030.txt");
    }
};

QTEST_GUILESS_MAIN(TestParallelRun)
#include "TestParallelRun.moc"
