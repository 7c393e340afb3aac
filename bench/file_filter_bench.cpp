// The file list's filters on 10,000 files in a Git working tree, beside `git check-ignore`,
// and on hostile rules (a .gitignore of a million lines, half of them taking back the line
// before; patterns of 100,000 characters):
//   bench-file-filter FOLDER
// FOLDER is made (a working tree of 10,000 files in 100 folders, with nested .gitignore
// files) when it does not exist; the hostile tree beside it (FOLDER-hostile) every time.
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

// Creates any missing parent folders first, so a path such as part3/build/f10.h can be written in
// one call; the file is replaced whole with the given bytes.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// Builds 100 folders of 100 files each, every folder with its own .gitignore; file numbers
// divisible by 10 go into a build subfolder, and the extension cycles through five kinds by file %
// 5, so file 10 becomes part0/build/f10.h, file 7 part0/f7.o and file 13 part0/f13.tmp.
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

// Wall-clock seconds the given work takes, from the timer's nanoseconds.
double secondsOf(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e9;
}

// What `git check-ignore --stdin` says of these names in `root`, or -1 when it has not
// answered in `limit` seconds.
int ignoredByGit(const QString& root, const QByteArray& names, int limit, double& seconds)
{
    // Stays -1 only when Git is killed for running past the limit; otherwise it is the count of
    // lines Git prints, one for each name it reports ignored.
    int ignored = -1;
    seconds = secondsOf([&] {
        QProcess git;
        git.setWorkingDirectory(root);
        git.start("git", {"check-ignore", "--no-index", "--stdin"});
        git.write(names);
        // Closing the write channel ends Git's input, so it can answer and exit.
        git.closeWriteChannel();
        if (git.waitForFinished(limit * 1000)) {
            ignored = int(git.readAllStandardOutput().count('\n'));
        } else {
            // A killed process is still waited for, so it has ended before the QProcess goes out
            // of scope.
            git.kill();
            git.waitForFinished();
        }
    });
    return ignored;
}

void hostileRules(const QString& root, const QStringList& names)
{
    // The million-line tree is costly to write, so it is made only when absent: 500,000 pairs of
    // "fN.h" and "!fN.h" plus "*.o", and 2,000 files with odd numbers ending in .h and even ones
    // in .o. By Git's rule that the last matching line wins, each .h is taken back and each .o
    // ignored, so Git reports 1,000 of them.
    if (!QFileInfo::exists(root)) {
        QProcess::execute("git", {"init", "-q", root});
        QByteArray lines;
        for (int i = 0; i < 500'000; ++i)
            lines += "f" + QByteArray::number(i) + ".h\n!f" + QByteArray::number(i) + ".h\n";
        write(root + "/.gitignore", lines + "*.o\n");
        for (int i = 0; i < 2'000; ++i)
            write(root + QString("/f%1.%2").arg(i).arg(i % 2 ? "h" : "o"), "x\n");
    }
    // The same 2,000 names, relative to the tree, one per line for Git's standard input.
    QByteArray relative;
    for (int i = 0; i < 2'000; ++i)
        relative += QString("f%1.%2\n").arg(i).arg(i % 2 ? "h" : "o").toUtf8();
    int ignored = 0;
    double seconds = secondsOf([&] {
        // A fresh rules object inside the timed work, so anything it reads or caches for these
        // files is counted.
        GitIgnoreRules rules;
        for (int i = 0; i < 2'000; ++i)
            ignored += rules.ignores(root + QString("/f%1.%2").arg(i).arg(i % 2 ? "h" : "o"));
    });
    std::printf("a million lines, 2,000 files  %6.3f s  %d ignored\n", seconds, ignored);
    ignored = ignoredByGit(root, relative, 600, seconds);
    std::printf("git check-ignore --stdin      %6.3f s  %d ignored\n", seconds, ignored);

    // "*a" 50,000 times and a final "b" give 100,001 characters; the second pattern is 99,997
    // stars before ".h"; each name is lengthened by 200 letters a and ".h".
    const QString stars = QString("*a").repeated(50'000) + "b";
    int matched = 0;
    seconds = secondsOf([&] {
        const PatternRules patterns({stars, QString(99'997, u'*') + ".h"});
        for (const QString& name : names)
            matched += patterns.matches(name + QString(200, u'a') + ".h");
    });
    std::printf("100,000-character patterns, %lld names  %6.3f s  %d matched\n",
                qlonglong(names.size()), seconds, matched);
    // Git's own matching backtracks at every star: 25 of them on a name of 60 letters.
    write(root + "/.gitignore", QString("*a").repeated(25).toUtf8() + "b\n");
    // Ten seconds here; a Git still running then is stopped and printed as giving no answer.
    ignored = ignoredByGit(root, QByteArray(60, 'a') + "c\n", 10, seconds);
    std::printf("git, \"*a\" 25 times and \"b\"      %6.3f s  %s\n", seconds,
                ignored < 0 ? "no answer (stopped)" : "answered");
    QDir(root).removeRecursively(); // made again, whole, next time
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // The first argument, or filter-tree in the current folder when none is given, made absolute
    // before anything is built or listed under it.
    const QString root = QDir(application.arguments().value(1, "filter-tree")).absolutePath();
    if (!QFileInfo::exists(root))
        makeTree(root);
    FileList list;
    addFolderToList(root, list);
    const QStringList files = list.entries();
    std::printf("%lld files\n", qlonglong(files.size()));

    int leftOut = 0;
    // Each filter gets a fresh copy of the full list, so the second does not start from what the
    // first left out.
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

    // Git takes names relative to its working folder, one per line.
    QByteArray relative;
    for (const QString& file : files)
        relative += QDir(root).relativeFilePath(file).toUtf8() + '\n';
    seconds = secondsOf([&] {
        QProcess git;
        git.setWorkingDirectory(root);
        git.start("git", {"check-ignore", "--no-index", "--stdin"});
        git.write(relative);
        git.closeWriteChannel();
        // No limit is passed here, so Qt's default wait of 30 seconds applies.
        git.waitForFinished();
        leftOut = int(git.readAllStandardOutput().count('\n'));
    });
    std::printf("git check-ignore --stdin   %6.3f s  %d ignored\n", seconds, leftOut);
    hostileRules(root + "-hostile", files);
    return 0;
}
