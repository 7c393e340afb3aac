// The file list's filters on 10,000 files in a Git working tree, beside `git check-ignore`:
//   bench-file-filter FOLDER
// FOLDER is made (a working tree of 10,000 files in 100 folders, with nested .gitignore
// files) when it does not exist.
#include "files/FileFilter.h"
#include "files/FileList.h"
#include "files/FolderWalk.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <cstdio>

namespace
{

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

void makeTree(const QString& root)
{
    QProcess::execute("git", {"init", "-q", root});
    write(root + "/.gitignore", "*.o\nbuild/\n!keep.o\n/top.log\n");
    for (int folder = 0; folder < 100; ++folder) {
        const QString sub = root + QString("/part%1").arg(folder);
        write(sub + "/.gitignore", "*.tmp\n!important.tmp\n");
        const char* kinds[] = {".h", ".cpp", ".o", ".tmp", ".txt"};
        for (int file = 0; file < 100; ++file)
            write(sub + (file % 10 == 0 ? "/build" : "") + QString("/f%1").arg(file) +
                      kinds[file % 5],
                  "x\n");
    }
}

double secondsOf(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QString root = QDir(application.arguments().value(1, "filter-tree")).absolutePath();
    if (!QFileInfo::exists(root))
        makeTree(root);
    FileList list;
    addFolderToList(root, list);
    const QStringList files = list.entries();
    std::printf("%lld files\n", qlonglong(files.size()));

    int leftOut = 0;
    double seconds = secondsOf([&] {
        FileList copy;
        copy.appendFileEntries(files, root);
        leftOut = leaveOutFiles(copy, PatternRules({"build/", "*.o", "**/f1*.h"}), false);
    });
    std::printf("leave out files matching   %6.3f s  %d left out\n", seconds, leftOut);
    seconds = secondsOf([&] {
        FileList copy;
        copy.appendFileEntries(files, root);
        GitIgnoreRules rules;
        leftOut = leaveOutIgnoredFiles(copy, rules);
    });
    std::printf("leave out what Git ignores %6.3f s  %d left out\n", seconds, leftOut);

    QByteArray relative;
    for (const QString& file : files)
        relative += QDir(root).relativeFilePath(file).toUtf8() + '\n';
    seconds = secondsOf([&] {
        QProcess git;
        git.setWorkingDirectory(root);
        git.start("git", {"check-ignore", "--no-index", "--stdin"});
        git.write(relative);
        git.closeWriteChannel();
        git.waitForFinished();
        leftOut = int(git.readAllStandardOutput().count('\n'));
    });
    std::printf("git check-ignore --stdin   %6.3f s  %d ignored\n", seconds, leftOut);
    return 0;
}
