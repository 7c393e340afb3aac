#include "run/ResultSaving.h"
#include "saving/WriteTextFile.h"
#include "support/Failure.h"
#include "testsupport/FileHelpers.h"
#include "testsupport/RunRecording.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

// Saves made in groups, which share the waits for the disk.
class TestGroupedSaves : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void init() { qputenv("TEMP", m_dir.path().toUtf8()); }

    // Saved in groups, the files hold exactly what writing them one at a time writes; a file
    // changed since the run and a text its encoding cannot hold fail alone, in their place.
    void groupedSavesWriteWhatSingleSavesWrite()
    {
        QRandomGenerator random(13);
        const QString folder = m_dir.filePath("grouped");
        QStringList files = writeRandomFiles(folder, random, 200);
        const PreparedSets sets(FindReplaceSets{{"a", "x"}, {"b", "\u65E5"}});
        RecordingSink sink;
        runOverFiles(files, sets, {false, false}, lookAtFile, sink);
        // The expected bytes, from writing each changed result on its own, on a copy.
        const QString copy = m_dir.filePath("single");
        QDir().mkpath(copy);
        QStringList expectedFailures;
        QMap<QString, QByteArray> expected;
        for (const FileResult& result : sink.results) {
            const QString twin = copy + "/" + QFileInfo(result.path).fileName();
            writeBytes(twin, readBytes(result.path));
            try {
                if (!result.unchanged)
                    writeTextFile(twin, result.newText, result.fileEncoding);
            } catch (const Failure&) {
                expectedFailures << QFileInfo(twin).fileName();
            }
            expected[QFileInfo(twin).fileName()] = readBytes(twin);
        }
        QVERIFY(!expectedFailures.isEmpty()); // Windows-1252 files cannot hold the new text
        const QString changedSince = sink.results[120].path;
        writeBytes(changedSince, "changed by someone else");
        expected[QFileInfo(changedSince).fileName()] = "changed by someone else";
        expectedFailures << QFileInfo(changedSince).fileName();
        expectedFailures.sort();

        QStringList order;
        QStringList failures;
        {
            ResultSaving saving({});
            for (const FileResult& result : sink.results) {
                saving.save(result,
                            [&](const FileResult& saved, const ResultSaving::Outcome& outcome) {
                                order << saved.path;
                                if (outcome.failed)
                                    failures << QFileInfo(saved.path).fileName();
                            });
            }
        }
        failures.sort();
        QCOMPARE(failures, expectedFailures);
        QStringList given;
        for (const FileResult& result : sink.results)
            given << result.path;
        QCOMPARE(order, given);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(readBytes(folder + "/" + it.key()), it.value());
        QCOMPARE(QDir(folder).entryList({".tallowmere-*"}, QDir::Files | QDir::Hidden),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(TestGroupedSaves)
#include "TestGroupedSaves.moc"
