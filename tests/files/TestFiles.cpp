/*
 * Tests the ways files reach the FileList and leave it. Covered are the folder walk
 * (folderFilePaths) with its skipping rules, order and link handling; the open-file and folder
 * prompts answered by a FakePlatform; drag and drop onto a FileListView; the refusal of the
 * program's own files; removal by keys and double click; and the filters on a MainWindow's file
 * list menu. FakePlatform answers and messages are queued with its expect calls before the action
 * that asks for them, in the order they will be asked. Every case works in the shared temporary
 * folder m_dir, which cleanup empties after each case.
 */
#include "app/MainWindow.h"
#include "files/FileList.h"
#include "files/FolderWalk.h"
#include "files_ui/AddFiles.h"
#include "files_ui/FileListView.h"
#include "shell/WindowPointer.h"
#include "support/ApplicationTitle.h"
#include "testsupport/Controls.h"
#include "testsupport/FakePlatform.h"
#include "testsupport/FileHelpers.h"

#include <QApplication>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace
{

// Assumes each path starts with root and a slash; for example, root "/tmp/x" turns
// "/tmp/x/w/a.txt" into "w/a.txt".
QStringList relative(const QStringList& paths, const QString& root)
{
    QStringList result;
    for (const QString& path : paths)
        result << path.mid(root.size() + 1);
    return result;
}

QStringList entriesOf(const FileList& list)
{
    return list.entries();
}

// What the platform sends to the list when something is dragged onto it and let go.
bool dragAndDrop(FileListView& view, QMimeData* data)
{
    // A view gets the drop only if it accepted the drag enter, so false there means it refused
    // that kind of data. The caller keeps and deletes the mime data.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drop);
    return drop.isAccepted();
}

} // namespace

class TestFiles : public QObject
{
    Q_OBJECT

private:
    // One folder serves every case of this object; QTemporaryDir removes it when the object goes.
    QTemporaryDir m_dir;
    QString root() const { return m_dir.path(); }
    void touch(const QString& name) { writeBytes(m_dir.filePath(name), "x"); }

private Q_SLOTS:
    // Qt Test calls cleanup after each test function; emptying and recreating the folder starts
    // the next case with nothing in it.
    void cleanup()
    {
        QDir(root()).removeRecursively();
        QDir().mkpath(root());
    }

    void walkSkipsTildeNamesAndHiddenFoldersButNotHiddenFiles()
    {
        // Only a leading "~" hides a file: ~$report.docx is skipped, but odd~name.txt stays, and
        // so does the folder ~old with its file.
        touch("w/~$report.docx");
        touch("w/notes.txt");
        touch("w/.h.txt");
        touch("w/.hidden-folder/inside.txt");
        touch("w/~old/kept.txt");
        touch("w/odd~name.txt");
        touch("w/.tallowmere-0123456789abcdef"); // a save under way
        touch("w/.tallowmere-notes.txt");        // the user's own
        int yields = 0;
        // The callback counts how often the walk calls back while it runs; here it must do so at
        // least twice.
        QStringList found = relative(folderFilePaths(root() + "/w", [&] { ++yields; }), root());
        found.sort();
        QCOMPARE(found, QStringList({"w/.h.txt", "w/.tallowmere-notes.txt", "w/notes.txt",
                                     "w/odd~name.txt", "w/~old/kept.txt"}));
        QVERIFY(yields >= 2);
    }

    void walkIsBreadthFirstGroupedByParent()
    {
        for (const char* file : {"t/r.txt", "t/a/a1.txt", "t/a/x/ax.txt", "t/a/y/ay.txt",
                                 "t/b/b1.txt", "t/b/z/bz.txt", "t/b/z/deep/d.txt"})
            touch(file);
        const QStringList found = relative(folderFilePaths(root() + "/t"), root());
        QCOMPARE(found.size(), 7);
        // Depth never falls, and each folder's files stand together.
        QStringList folders;
        int depth = 0;
        // Checks that the depth, counted in slashes, never falls, and that a folder's files, once
        // left, never return.
        for (const QString& path : found) {
            QVERIFY2(path.count('/') >= depth, qPrintable(found.join(' ')));
            depth = int(path.count('/'));
            const QString folder = path.section('/', 0, -2);
            if (folders.isEmpty() || folders.last() != folder) {
                QVERIFY2(!folders.contains(folder), qPrintable(found.join(' ')));
                folders << folder;
            }
        }
        // Second-level folders come in the order of their parents.
        const qsizetype ax = folders.indexOf("t/a/x");
        const qsizetype bz = folders.indexOf("t/b/z");
        QCOMPARE(ax < bz, folders.indexOf("t/a") < folders.indexOf("t/b"));
        // The file four levels down is the deepest, so it comes last.
        QCOMPARE(found.last(), QStringLiteral("t/b/z/deep/d.txt"));
    }

    void linksToFoldersNeverMakeTheWalkLoop()
    {
        touch("c/one.txt");
        touch("c/sub/two.txt");
        // Two links, one back to the top and one across to sub, would make a walk that followed
        // them loop.
        QVERIFY(QFile::link(root() + "/c", root() + "/c/sub/back-to-top"));
        QVERIFY(QFile::link(root() + "/c/sub", root() + "/c/again"));
        QStringList found = relative(folderFilePaths(root() + "/c"), root());
        found.sort();
        // The folder is walked once, under its own name, though a link reaches it first.
        QCOMPARE(found, QStringList({"c/one.txt", "c/sub/two.txt"}));
        // Reached only through links (it is hidden), once, under the first link the walk meets.
        touch("c/.hidden/three.txt");
        // Two links to the same hidden folder: its file must come out once, whichever link is met
        // first.
        QVERIFY(QFile::link(root() + "/c/.hidden", root() + "/c/a-link"));
        QVERIFY(QFile::link(root() + "/c/.hidden", root() + "/c/b-link"));
        found = relative(folderFilePaths(root() + "/c"), root()).filter("three.txt");
        QCOMPARE(found.size(), 1);
        QVERIFY(found[0] == "c/a-link/three.txt" || found[0] == "c/b-link/three.txt");
    }

    void rootFolderGivesSingleSeparators()
    {
        // The root folder already ends in a slash, so no second one is added.
        QCOMPARE(joinPath("/", "a.txt"), QStringLiteral("/a.txt"));
        QCOMPARE(joinPath("/docs", "a.txt"), QStringLiteral("/docs/a.txt"));
        FakePlatform platform;
        FileList list;
        // Four answers: three files in "/", two in "/docs" kept in the order chosen, a typed full
        // path with no folder that is taken even though it does not exist, and an empty answer
        // that adds nothing.
        platform.expectOpenFiles({"/", {"a.txt", "b.txt", "c.txt"}});
        platform.expectOpenFiles({"/docs", {"b.txt", "a.txt"}});
        platform.expectOpenFiles({"", {"/typed/name that does not exist"}});
        platform.expectOpenFiles({});
        for (int i = 0; i < 4; ++i)
            addChosenFiles(platform, list);
        QCOMPARE(entriesOf(list), QStringList({"/a.txt", "/b.txt", "/c.txt", "/docs/b.txt",
                                               "/docs/a.txt", "/typed/name that does not exist"}));
        // The first recorded prompt shows how the open dialog was set up.
        const auto dialog = platform.prompts.first();
        QCOMPARE(dialog.title, QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
        QCOMPARE(dialog.filters.size(), 1);
        QCOMPARE(dialog.filters[0].description, QStringLiteral("All Files (*.*)"));
        QVERIFY(dialog.multipleSelection);
    }

    void folderCommandShowsTheBusyPointerAndAddsTwiceWhenAskedTwice()
    {
        touch("f/1.txt");
        touch("f/2.txt");
        QDir().mkpath(root() + "/empty");
        FakePlatform platform;
        FileList list;
        QList<bool> busy;
        const auto setBusy = [&](bool on) { busy << on; };
        // Answers: an empty folder, f twice, then a cancel, giving 0 + 2 + 2 = 4 entries; the same
        // folder chosen twice adds its files twice.
        platform.expectBrowseFolder(root() + "/empty");
        platform.expectBrowseFolder(root() + "/f");
        platform.expectBrowseFolder(root() + "/f");
        platform.expectBrowseFolder("");
        for (int i = 0; i < 4; ++i)
            addFolderFiles(platform, list, setBusy);
        QCOMPARE(list.count(), 4);
        // One on/off pair for each folder chosen and none for the cancel: three pairs.
        QCOMPARE(busy, QList<bool>({true, false, true, false, true, false}));
        QCOMPARE(platform.prompts[0].text, QStringLiteral("Please select folder to add:"));
        // An empty folder brings no message.
        QVERIFY(platform.messages().isEmpty());
    }

    void droppedFoldersAreWalkedAndFilesTakenAsTheyAre()
    {
        touch("d1/a.txt");
        touch("d2/b.txt");
        // ~skip.txt is skipped by the walk of d2, while ~loose.txt, dropped on its own, is taken
        // as it is.
        touch("d2/~skip.txt");
        touch("~loose.txt");
        FakePlatform platform;
        FileList list;
        FileListView view;
        view.setFileList(&list);
        // The view only emits filesDropped; this connection does the adding.
        QObject::connect(&view, &FileListView::filesDropped,
                         [&](const QStringList& paths) { addDroppedPaths(paths, platform, list); });
        view.show();

        auto* files = new QMimeData;
        files->setUrls({QUrl::fromLocalFile(root() + "/d2"),
                        QUrl::fromLocalFile(root() + "/~loose.txt"),
                        QUrl::fromLocalFile(root() + "/d1")});
        QVERIFY(dragAndDrop(view, files));
        // Entries follow the order of the drop: d2's file, the loose file, then d1's.
        QCOMPARE(relative(entriesOf(list), root()),
                 QStringList({"d2/b.txt", "~loose.txt", "d1/a.txt"}));

        auto* text = new QMimeData;
        text->setText("just text");
        // Text alone is refused at drag enter, so nothing is added.
        QVERIFY(!dragAndDrop(view, text));
        QCOMPARE(list.count(), 3);
        delete files;
        delete text;
    }

    // The backups log and the history of saves are never added: the user is told which.
    void theProgramsOwnFilesAreNotAdded()
    {
        const QString state = root() + "/own/state";
        // Points the state folder and the temporary folder into the test folder, where the program
        // looks for its saves and its backups log. The guard unsets both however the case ends.
        qputenv("XDG_STATE_HOME", QFile::encodeName(state));
        qputenv("TEMP", QFile::encodeName(root() + "/own"));
        const auto restore = qScopeGuard([] {
            qunsetenv("XDG_STATE_HOME");
            qunsetenv("TEMP");
        });
        touch("own/backups.log");
        touch("own/state/tallowmere/saves/1/manifest");
        touch("own/notes.txt");
        FakePlatform platform;
        FileList list;
        // Both files are chosen; only notes.txt is added, and one message names the log.
        platform.expectOpenFiles({root() + "/own", {"backups.log", "notes.txt"}});
        platform.expectMessage();
        addChosenFiles(platform, list);
        QCOMPARE(relative(entriesOf(list), root()), QStringList{"own/notes.txt"});
        QVERIFY(platform.messages().last().text.contains("backups.log\" is Tallowmere's own "
                                                         "backups log"));
        QCOMPARE(platform.messages().last().icon, MessageIcon::None);

        list.clear();
        platform.expectMessage();
        // A save file dropped directly, and the folder holding both the log and the saves: only
        // notes.txt survives.
        addDroppedPaths({state + "/tallowmere/saves/1/manifest", root() + "/own"}, platform, list);
        QCOMPARE(relative(entriesOf(list), root()), QStringList{"own/notes.txt"});
        QVERIFY(platform.messages().last().text.contains("history of saves"));

        // Nor where the log will be once a run writes it.
        QFile::remove(root() + "/own/backups.log");
        list.clear();
        // The log file no longer exists, but a typed path to where it would be is still refused.
        platform.expectOpenFiles({"", {root() + "/own/backups.log"}});
        platform.expectMessage();
        addChosenFiles(platform, list);
        QVERIFY(list.entries().isEmpty());
    }

    void deleteKeysAndDoubleClickRemoveTheSelectedEntry()
    {
        FileList list;
        list.addColumn("File(s)");
        // Duplicates are kept as separate entries.
        list.appendFileEntries({"/same", "/same", "/other", "/last"});
        FileListView view;
        view.setFileList(&list);
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QTest::keyClick(&view, Qt::Key_Delete); // nothing selected: nothing happens
        QCOMPARE(list.count(), 4);
        view.setCurrentIndex(list.index(0, 0));
        // Row 0 goes with Shift held, leaving one "/same": modifiers do not stop Delete.
        QTest::keyClick(&view, Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(entriesOf(list), QStringList({"/same", "/other", "/last"}));
        view.setCurrentIndex(list.index(1, 0));
        // Row 1, now "/other", goes.
        QTest::keyClick(&view, Qt::Key_Delete, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(entriesOf(list), QStringList({"/same", "/last"}));

        // Row 1 is now "/last"; double-clicking it removes it.
        const QPoint onLast = view.visualRect(list.index(1, 0)).center();
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, onLast);
        QCOMPARE(entriesOf(list), QStringList({"/same"}));
        QTest::keyClick(&view, Qt::Key_A); // other keys remove nothing
        QCOMPARE(list.count(), 1);
    }

    void clearListEmptiesItWithoutAsking()
    {
        FakePlatform platform;
        MainWindow form(platform);
        form.fileList().appendFileEntries({"/a", "/b"});
        control<QPushButton>(form, "clearListButton")->click();
        QCOMPARE(form.fileList().count(), 0);
        // A second click on an empty list asks nothing either.
        control<QPushButton>(form, "clearListButton")->click();
        QVERIFY(platform.prompts.isEmpty());
    }

    // The file list's filters, from its context menu: each asks for patterns through the
    // platform, leaves out what they say, and tells how many, without an icon.
    void theFileListIsFilteredFromItsMenu()
    {
        const QString root = this->root() + "/filtered";
        for (const char* name : {"a.h", "b.cpp", "build/c.h", "notes.txt", ".gitignore"})
            writeBytes(root + "/" + QString::fromLatin1(name), "x\n");
        // Rewrites the .gitignore just created so that it ignores notes.txt.
        writeBytes(root + "/.gitignore", "notes.txt\n");
        // The folder becomes a working tree, so its .gitignore counts for the Git filter below.
        QProcess::execute("git", {"init", "-q", root});
        FakePlatform platform;
        MainWindow form(platform);
        addFolderToList(root, form.fileList());
        // The walk keeps hidden files, so .gitignore is one of the five.
        QCOMPARE(form.fileList().count(), 5);
        auto* view = control<FileListView>(form, "fileListView");
        QCOMPARE(view->actions().size(), 5);

        // "build/; *.cpp" takes build/c.h and b.cpp, which makes 2.
        platform.expectInput("build/; *.cpp");
        platform.expectMessage();
        control<QAction>(form, "leaveOutAction")->trigger();
        QCOMPARE(platform.messages().last().text, QStringLiteral("2 files left out."));
        QCOMPARE(platform.messages().last().icon, MessageIcon::None);
        // Input boxes show the program's title; the prompt says what the box does.
        const FakePlatform::Prompt& asked = platform.prompts[platform.prompts.size() - 2];
        QCOMPARE(asked.title, ApplicationTitle);
        QVERIFY2(asked.text.startsWith("Leave out the files matching these patterns"),
                 qPrintable(asked.text));
        QCOMPARE(form.fileList().count(), 3);

        platform.expectMessage();
        // Git's rules leave out notes.txt alone.
        control<QAction>(form, "leaveOutIgnoredAction")->trigger();
        QCOMPARE(platform.messages().last().text, QStringLiteral("1 file left out."));

        platform.expectInput("*.h");
        platform.expectMessage();
        // Of a.h and .gitignore, only a.h matches "*.h".
        control<QAction>(form, "keepOnlyAction")->trigger();
        QCOMPARE(form.fileList().entries(), QStringList{root + "/a.h"});

        // Cancelled, nothing is asked further and nothing changes.
        platform.expectInput(QString());
        control<QAction>(form, "keepOnlyAction")->trigger();
        QCOMPARE(form.fileList().count(), 1);
    }
};

QTEST_MAIN(TestFiles)
#include "TestFiles.moc"
