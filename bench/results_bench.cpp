// Times the windows on big work, in the real main and results windows:
//   bench-results preview FILE       click to first preview screen, and to the end of it
//   bench-results run SETS FOLDER    a run over every file of a folder, click to results
// Prints "name value" lines; peak memory is the process's own.
#include "FileList.h"
#include "FolderWalk.h"
#include "Form1.h"
#include "Form3.h"
#include "QtPlatform.h"
#include "SetList.h"
#include "SetsFile.h"
#include "TextPreview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <cstdio>
#include <sys/resource.h>

namespace
{

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

double secondsOf(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    QApplication::processEvents();
    return clock.nsecsElapsed() / 1e9;
}

int preview(Form1& form, const QString& file)
{
    form.setList().appendSet({QStringLiteral("zq-not-in-the-text"), QStringLiteral("-")});
    form.fileList().AppendFileEntry(file);
    const double run = secondsOf([&] {
        form.PushButton2->click();
        form.results()->Text2->viewport()->repaint();
    });
    Form3& results = *form.results();
    QTreeView* list = results.ListView1;
    const double firstScreen = secondsOf([&] {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 0)).center());
        results.Text2->viewport()->repaint();
    });
    const double toTheEnd = secondsOf([&] {
        QTest::keyClick(results.Text2, Qt::Key_End, Qt::ControlModifier);
        results.Text2->viewport()->repaint();
    });
    double pageDowns = secondsOf([&] {
        for (int i = 0; i < 100; ++i) {
            QTest::keyClick(results.Text2, Qt::Key_PageUp);
            results.Text2->viewport()->repaint();
        }
    });
    std::printf("run_and_first_preview_s %.3f\nclick_to_first_screen_s %.3f\n"
                "scroll_to_end_s %.3f\npage_up_ms %.2f\nrows %lld\npeak_mb %.0f\n",
                run, firstScreen, toTheEnd, pageDowns * 10, qlonglong(results.Text2->rowCount()),
                peakMegabytes());
    return 0;
}

int run(Form1& form, QtPlatform& platform, const QString& sets, const QString& folder)
{
    form.setList().appendSets(readSetsFile(sets, QStringLiteral(",")));
    form.fileList().appendFileEntries(folderFilePaths(folder, platform));
    const double seconds = secondsOf([&] { form.PushButton2->click(); });
    std::printf("files %d\nresults %lld\nrun_s %.3f\npeak_mb %.0f\n", form.fileList().count(),
                qlonglong(form.resultTexts().size()), seconds, peakMegabytes());
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    QtPlatform platform;
    Form1 form(platform);
    form.fileList().addColumn(QStringLiteral("File(s)"));
    form.show();
    if (arguments.size() == 3 && arguments[1] == QStringLiteral("preview"))
        return preview(form, arguments[2]);
    if (arguments.size() == 4 && arguments[1] == QStringLiteral("run"))
        return run(form, platform, arguments[2], arguments[3]);
    std::fputs("usage: bench-results preview FILE | run SETS FOLDER\n", stderr);
    return 2;
}
