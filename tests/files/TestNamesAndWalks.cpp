#include "app/MainWindow.h"
#include "files/FileList.h"
#include "files/FolderWalk.h"
#include "files_ui/AddFiles.h"
#include "files_ui/FileListView.h"
#include "results/ResultsWindow.h"
#include "results/TextPreview.h"
#include "sets/SetList.h"
#include "support/Failure.h"
#include "support/Paths.h"
#include "testsupport/Controls.h"
#include "testsupport/FakePlatform.h"
#include "testsupport/FileHelpers.h"
#include "text/Encoding.h"

#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

void makeLink(const QByteArray& target, const QString& link)
{
    QCOMPARE(symlink(target.constData(), encodePath(link).constData()), 0);
}

QStringList relative(const QStringList& paths, const QString& root)
{
    QStringList result;
    for (const QString& path : paths)
        result << path.mid(root.size() + 1);
    result.sort();
    return result;
}

} // namespace

class TestNamesAndWalks : public TestWithFolder
{
    Q_OBJECT

private Q_SLOTS:
    void init() { qputenv("TEMP", m_dir.path().toUtf8()); }

    void cleanup()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void everyNameKeepsItsBytes()
    {
        QRandomGenerator random(3);
        for (int round = 0; round < 2000; ++round) {
            QByteArray name;
            for (int i = random.bounded(1, 12); i > 0; --i)
                name += char(random.bounded(1, 256));
            QCOMPARE(encodePath(decodePath(name)), name);
        }
        QCOMPARE(decodePath("caf\xC3\xA9"), QStringLiteral("caf\u00E9"));
        QCOMPARE(displayPath(decodePath("bad\xFF\xED\xA0\x80.txt")),
                 QStringLiteral("bad\\xFF\\xED\\xA0\\x80.txt"));
        QCOMPARE(displayPath(QStringLiteral("a\nb\tc")), QStringLiteral("a\\nb\\tc"));
        // A character whose second half lies where non-text bytes are kept is still text.
        QCOMPARE(displayPath(decodePath("\xF0\x9F\x92\xA9\xFF")),
                 QStringLiteral("\U0001F4A9\\xFF"));
    }

    // Two names that a lossy decoding would make the same: each file gets its own new text.
    void aNameThatIsNotUtf8IsReadAndSavedExactly()
    {
        const QString folder = path("names");
        const QString odd = pathWithBytes(folder, "bad\xFF.txt");
        const QString lookAlike = pathWithBytes(folder, "bad\xEF\xBF\xBD.txt");
        writeBytes(odd, "odd fox");
        writeBytes(lookAlike, "look-alike fox");
        FakePlatform platform;
        MainWindow form(platform);
        form.show();
        platform.expectBrowseFolder(folder);
        control<QPushButton>(form, "addFolderButton")->click();
        QCOMPARE(form.fileList().count(), 2);
        QVERIFY(form.fileList().entries().contains(odd));
        FileList shown;
        shown.addColumn("File(s)");
        shown.appendFileEntry(odd);
        QCOMPARE(shown.index(0, 0).data().toString(), folder + "/bad\\xFF.txt");

        form.setList().appendSets({{"fox", "cat"}});
        control<QPushButton>(form, "startButton")->click();
        platform.expectMessage();
        control<QPushButton>(*form.results(), "saveButton")->click();
        QCOMPARE(platform.messages().last().text, QStringLiteral("Done."));
        QCOMPARE(readBytes(odd), QByteArray("odd cat"));
        QCOMPARE(readBytes(lookAlike), QByteArray("look-alike cat"));
        QVERIFY(readBytes(path("backups.log")).contains("names/bad\\xFF.txt] - fox was replace"));
    }

    void droppedAndChosenNamesKeepTheirBytes()
    {
        const QString odd = pathWithBytes(path("drop"), "d\xFF.txt");
        writeBytes(odd, "x");
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromEncoded(
            "file://" + encodePath(path("drop")).toPercentEncoding("/") + "/d%FF.txt")});
        QCOMPARE(droppedPaths(data), QStringList({odd}));
        delete data;

        // A dialog shows both names below as "c\uFFFD.txt": only the lone one can be taken.
        const QString single = pathWithBytes(path("chosen"), "a\xFF.txt");
        writeBytes(single, "x");
        QCOMPARE(exactPathOfShownPath(path("chosen/a\uFFFD.txt")), single);
        writeBytes(pathWithBytes(path("chosen"), "c\xFE.txt"), "x");
        writeBytes(pathWithBytes(path("chosen"), "c\xFF.txt"), "x");
        try {
            exactPathOfShownPath(path("chosen/c\uFFFD.txt"));
            QFAIL("an ambiguous name was taken");
        } catch (const Failure& failure) {
            QVERIFY(failure.description().contains("c\\xFE.txt"));
            QVERIFY(failure.description().contains("c\\xFF.txt"));
        }
        QCOMPARE(exactPathOfShownPath(path("plain.txt")), path("plain.txt"));
    }

    // Links that lead out of the chosen folder are not followed; each real file is listed
    // once, under its own name when it has one.
    void theWalkStaysInsideTheChosenFolder()
    {
        const QString root = path("root");
        writeBytes(root + "/real.txt", "x");
        writeBytes(root + "/sub/deep.txt", "x");
        writeBytes(root + "/.hidden/only-by-link.txt", "x");
        writeBytes(path("sibling/secret.txt"), "x");
        makeLink("..", root + "/up");
        makeLink("/etc", root + "/etc");
        makeLink("../sibling", root + "/sibling");
        makeLink("../sibling/secret.txt", root + "/secret-link.txt");
        makeLink("/etc/hostname", root + "/hostname.txt");
        makeLink("real.txt", root + "/alias.txt");
        makeLink("sub", root + "/shortcut");
        makeLink(".hidden/only-by-link.txt", root + "/visible.txt");
        makeLink("nowhere.txt", root + "/dangling.txt");
        makeLink(".", root + "/sub/loop");
        const QStringList expected = {"real.txt", "sub/deep.txt", "visible.txt"};
        FakePlatform platform;
        QCOMPARE(relative(folderFilePaths(root), root), expected);

        FileList list;
        platform.expectMessage(); // the hidden folder it did not walk
        addDroppedPaths({root}, platform, list);
        QCOMPARE(relative(list.entries(), root), expected);
        QCOMPARE(platform.messages().last().text,
                 "3 files added from \"" + root + "\"; .hidden, a hidden folder, was not walked.");

        // Chosen through a link of its own, the folder is the link's target.
        makeLink("root", path("root-link"));
        QCOMPARE(relative(folderFilePaths(path("root-link")), path("root-link")), expected);
    }

    // A wide tree is listed on several threads: every file once, folder by folder in the
    // order of their depth, the same order each time.
    void aWideTreeIsListedWholeAndInTheSameOrder()
    {
        const QString root = path("wide");
        QStringList expected;
        for (int i = 0; i < 40; ++i) {
            for (int j = 0; j < 4; ++j) {
                const QString file = QStringLiteral("d%1/e%2/f%3.txt").arg(i).arg(j).arg(i * 4 + j);
                writeBytes(root + "/" + file, "x");
                expected << file;
            }
            writeBytes(root + QStringLiteral("/d%1/top%1.txt").arg(i), "x");
            expected << QStringLiteral("d%1/top%1.txt").arg(i);
            writeBytes(root + QStringLiteral("/d%1/.hidden/no.txt").arg(i), "x");
            makeLink("e0", root + QStringLiteral("/d%1/again").arg(i));
        }
        expected.sort();
        const QStringList found = folderFilePaths(root);
        QCOMPARE(relative(found, root), expected);
        QCOMPARE(folderFilePaths(root), found);
        // Stopped by what it yields to while other threads read, it still ends cleanly.
        int yields = 0;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, folderFilePaths(root, [&] {
                                     if (++yields == 5)
                                         throw std::runtime_error("stop");
                                 }));
        qsizetype depth = 0;
        QSet<QString> folders;
        QString folder;
        for (const QString& file : found) {
            if (file.section('/', 0, -2) == folder)
                continue;
            folder = file.section('/', 0, -2);
            QVERIFY2(!folders.contains(folder), qPrintable(folder)); // its files together
            folders.insert(folder);
            QVERIFY(folder.count('/') >= depth);
            depth = folder.count('/');
        }
    }

    // A tree deeper than the longest path the system takes: what the walk cannot reach by
    // name is named, never passed over without a word.
    void aTreeDeeperThanAPathCanBeIsNamedWhereItEnds()
    {
        const QString root = path("deep");
        QDir().mkpath(root);
        const QByteArray level(200, 'd');
        int folder = open(encodePath(root).constData(), O_RDONLY | O_DIRECTORY);
        constexpr int Levels = 22;
        for (int i = 0; i < Levels; ++i) {
            const QByteArray name = "f" + QByteArray::number(i) + ".txt";
            close(openat(folder, name.constData(), O_WRONLY | O_CREAT, 0644));
            QCOMPARE(mkdirat(folder, level.constData(), 0755), 0);
            const int deeper = openat(folder, level.constData(), O_RDONLY | O_DIRECTORY);
            close(folder);
            folder = deeper;
        }
        close(folder);
        const FolderContents contents = walkFolder(root);
        const qsizetype reached = contents.files.size();
        QVERIFY(reached > 0 && reached < Levels);
        QCOMPARE(contents.problems.size(), 1);
        QVERIFY(contents.problems[0].startsWith("cannot read the folder \"" + root + "/ddd"));
        QVERIFY(contents.problems[0].endsWith(": File name too long"));
        QVERIFY(!QProcess::execute("rm", {"-rf", root}));
    }

    void binaryIsToldFromTheStartOfAFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("binary");
        QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR fox", 21) << true;
        QTest::newRow("JPEG") << QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF fox", 14) << true;
        QTest::newRow("NUL late in the sample") << QByteArray(7000, 'a') + '\0' << true;
        QTest::newRow("NUL after the sample") << QByteArray(9000, 'a') + '\0' << false;
        QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9 fox\n") << false;
        QTest::newRow("Windows-1252") << QByteArray("caf\xE9 fox\n") << false;
        QTest::newRow("UTF-16 LE with BOM") << QByteArray("\xFF\xFE"
                                                          "f\0o\0x\0",
                                                          8)
                                            << false;
        QTest::newRow("UTF-16 LE without BOM") << QByteArray("f\0o\0x\0\n\0", 8) << false;
        QTest::newRow("UTF-16 BE without BOM") << QByteArray("\0f\0o\0x\0\n", 8) << false;
        QTest::newRow("UTF-16 with a lone surrogate") << QByteArray("\xFF\xFE"
                                                                    "a\0\x00\xD8"
                                                                    "b\0",
                                                                    8)
                                                      << true;
        QTest::newRow("UTF-16 holding NUL") << QByteArray("\xFF\xFE"
                                                          "a\0\0\0",
                                                          6)
                                            << true;
    }

    void binaryIsToldFromTheStartOfAFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, binary);
        QCOMPARE(looksBinary(bytes, detectEncoding(bytes), bytes.size()), binary);
    }

    // A run leaves binary files alone and says so; UTF-16 text without a BOM is worked on.
    void aRunLeavesBinaryFilesAloneAndSaysSo()
    {
        const QByteArray png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR fox", 21);
        const QByteArray bareUtf16("f\0o\0x\0\n\0", 8);
        writeBytes(path("picture.png"), png);
        writeBytes(path("bare-utf16.txt"), bareUtf16);
        writeBytes(path("plain.txt"), "fox");
        FakePlatform platform;
        MainWindow form(platform);
        form.show();
        form.setList().appendSets({{"fox", "cat"}});
        form.fileList().appendFileEntries(
            {path("picture.png"), path("bare-utf16.txt"), path("plain.txt")});
        control<QPushButton>(form, "startButton")->click();
        QTreeView* rows = control<QTreeView>(*form.results(), "resultList");
        QCOMPARE(rows->model()->index(0, 0).data().toString(),
                 path("picture.png") + "  (binary file, left alone)");
        QVERIFY(control<TextPreview>(*form.results(), "preview")
                    ->toPlainText()
                    .startsWith("This file looks binary"));
        platform.expectMessage();
        control<QPushButton>(*form.results(), "saveButton")->click();
        QCOMPARE(readBytes(path("picture.png")), png);
        QCOMPARE(readBytes(path("bare-utf16.txt")), QByteArray("c\0a\0t\0\n\0", 8));
        QCOMPARE(readBytes(path("plain.txt")), QByteArray("cat"));
        const QByteArray log = readBytes(path("backups.log"));
        QCOMPARE(log.count("\r\n"), 2);
        QVERIFY(!log.contains("picture.png"));
    }
};

QTEST_MAIN(TestNamesAndWalks)
#include "TestNamesAndWalks.moc"
