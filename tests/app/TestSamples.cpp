/*
 * Covers loading the sample files with a FakePlatform whose app folder is a temporary directory,
 * so the samples live in its Samples folder. The first two tests call loadSampleFiles directly and
 * check the file entries, the question box, the folder opened and the set added. The last one
 * copies the samples shipped beside the test program and runs them through the main window, the
 * results window and Save. It then compares each file with expectedAfterAToB and looks for its
 * line in the log.
 */
#include "app/MainWindow.h"
#include "app/SampleFiles.h"
#include "files/FileList.h"
#include "results/ResultsWindow.h"
#include "sets/SetList.h"
#include "testsupport/Controls.h"
#include "testsupport/FakePlatform.h"
#include "testsupport/FileHelpers.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// The question is compared word for word with the box text.
const QString Question = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored (so "
    "that you can view them before working with them)?");

// Every "a" turned into "b", unit by unit, without the engine's help.
QByteArray expectedAfterAToB(QByteArray bytes)
{
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    // A byte-order mark chooses UTF-16: FF FE is little-endian, FE FF big-endian. A unit is "a"
    // only when its low byte is 'a' and its high byte is 0. For example, little-endian "FF FE 61
    // 00" becomes "FF FE 62 00". Any other file has each 'a' byte replaced.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool little = at(0) == 0xFF;
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            const qsizetype low = little ? i : i + 1;
            if (at(low) == 'a' && bytes[little ? i + 1 : i] == 0)
                bytes[low] = 'b';
        }
        return bytes;
    }
    return bytes.replace('a', 'b');
}

} // namespace

class TestSamples : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString samples() const { return m_dir.path() + "/Samples/"; }

private Q_SLOTS:
    // The temporary folder is emptied and made again, so every test starts with no Samples folder.
    void cleanup()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void addsEveryFileThenAsksThenAddsTheSet()
    {
        // Names starting with "~" or "." are added like any other. The file in the subfolder is
        // not, as the expected entries show.
        for (const char* name : {"one.txt", "~two.txt", ".three"})
            writeBytes(samples() + name, "a");
        writeBytes(samples() + "sub/inside.txt", "a");
        FakePlatform platform;
        platform.appFolder = m_dir.path();
        FileList files;
        SetList sets;
        int entriesWhenAsked = -1;
        platform.onPrompt = [&](const auto&) { entriesWhenAsked = files.count(); };
        platform.expectMessage(MessageAnswer::No);
        MainWindow form(platform);
        loadSampleFiles(platform, files, sets);

        QStringList entries = files.entries();
        entries.sort();
        QCOMPARE(entries, QStringList({samples() + ".three", samples() + "one.txt",
                                       samples() + "~two.txt"}));
        // Three entries when the box appears: the files are added before the question.
        QCOMPARE(entriesWhenAsked, 3);
        const auto question = platform.messages()[0];
        QCOMPARE(question.text, Question);
        QCOMPARE(question.title, QStringLiteral("Tallowmere"));
        QCOMPARE(question.buttons, MessageButtons::YesNo);
        QCOMPARE(question.icon, MessageIcon::None);
        QVERIFY(platform.openedInDesktop.isEmpty());
        QCOMPARE(sets.sets(), (FindReplaceSets{{"a", "b"}}));
    }

    // With no Samples folder there are no entries and only the question box. Yes opens the folder
    // path, and the set is still added.
    void yesOpensTheFolderAndAMissingFolderIsNoError()
    {
        FakePlatform platform;
        platform.appFolder = m_dir.path();
        FileList files;
        SetList sets;
        platform.expectMessage(MessageAnswer::Yes);
        loadSampleFiles(platform, files, sets);
        QCOMPARE(files.count(), 0);
        QCOMPARE(platform.openedInDesktop, QStringList{samples()});
        QCOMPARE(sets.count(), 1);
        QCOMPARE(platform.messages().size(), 1);
    }

    // The shipped samples, one per encoding, through the whole cycle of the windows.
    void shippedSamplesTurnEveryAIntoBInTheirOwnEncoding()
    {
        QDir().mkpath(samples());
        const QDir shipped(QCoreApplication::applicationDirPath() + "/Samples");
        QMap<QString, QByteArray> originals;
        for (const QString& name : shipped.entryList(QDir::Files)) {
            QVERIFY(QFile::copy(shipped.filePath(name), samples() + name));
            originals[name] = readBytes(samples() + name);
        }
        // At least three shipped samples are required, so the cycle covers more than one encoding.
        QVERIFY(originals.size() >= 3);
        qputenv("TEMP", m_dir.path().toUtf8());
        FakePlatform platform;
        platform.appFolder = m_dir.path();
        MainWindow form(platform);
        form.show();
        platform.expectMessage(MessageAnswer::No);
        control<QPushButton>(form, "samplesButton")->click();
        control<QPushButton>(form, "startButton")->click();
        platform.expectMessage();
        control<QPushButton>(*form.results(), "saveButton")->click();
        QCOMPARE(platform.messages().last().text, QStringLiteral("Done."));

        const QByteArray log = readBytes(m_dir.path() + "/backups.log");
        // The log has one CRLF line per sample, each matched below by its file's path.
        QCOMPARE(log.count("\r\n"), originals.size());
        for (auto it = originals.begin(); it != originals.end(); ++it) {
            QCOMPARE(readBytes(samples() + it.key()), expectedAfterAToB(it.value()));
            QVERIFY(log.contains((samples() + it.key() + "] - a was replace to b\r\n").toUtf8()));
        }
    }
};

QTEST_MAIN(TestSamples)
#include "TestSamples.moc"
