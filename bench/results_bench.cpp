// Times the windows on big work, in the real main and results windows:
//   bench-results preview FILE [SETS] click to first preview screen (with the changes the
//                                     sets make highlighted), to the end of it, and F3
//   bench-results run SETS FOLDER    a run over every file of a folder, click to results
//   bench-results review SETS FOLDER the same run, then the review of all its changes:
//                                     Ctrl+R to its first screen, paging, F3, the filters,
//                                     and the memory each window adds
// Prints "name value" lines; peak memory is the process's own.
#include "app/MainWindow.h"
#include "app/RunController.h"
#include "files/FileList.h"
#include "files/FolderWalk.h"
#include "platform_qt/QtPlatform.h"
#include "results/ResultsModel.h"
#include "results/ResultsWindow.h"
#include "results/ReviewModel.h"
#include "results/ReviewWindow.h"
#include "results/TextPreview.h"
#include "sets/SetList.h"
#include "sets/SetsFile.h"
#include "testsupport/Controls.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

// Peak resident size so far in MiB, from ru_maxrss in KiB.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Events are handled before the clock is read, so the paints and updates the work queued are timed
// too.
double secondsOf(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    QApplication::processEvents();
    return clock.nsecsElapsed() / 1e9;
}

int preview(MainWindow& form, const QString& file, const QString& sets)
{
    // With no sets file, one fixed set is added so the run has something to apply; otherwise the
    // sets are read with a comma as separator.
    if (sets.isEmpty())
        form.setList().appendSet({QStringLiteral("zq-not-in-the-text"), QStringLiteral("-")});
    else
        form.setList().appendSets(readSetsFile(sets, QStringLiteral(",")).sets);
    form.fileList().appendFileEntry(file);
    // Times the Start click together with the preview's first paint.
    const double run = secondsOf([&] {
        control<QPushButton>(form, "startButton")->click();
        control<TextPreview>(*form.results(), "preview")->viewport()->repaint();
    });
    ResultsWindow& results = *form.results();
    QTreeView* list = control<QTreeView>(results, "resultList");
    // Clicks the middle of the first result row, then paints the preview it opens.
    const double firstScreen = secondsOf([&] {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 0)).center());
        control<TextPreview>(results, "preview")->viewport()->repaint();
    });
    const double toTheEnd = secondsOf([&] {
        QTest::keyClick(control<TextPreview>(results, "preview"), Qt::Key_End, Qt::ControlModifier);
        control<TextPreview>(results, "preview")->viewport()->repaint();
    });
    // Presses Page Up 100 times, starting from the end reached above; the total in seconds times
    // 10 is milliseconds per key, so 0.25 s prints 2.5.
    double pageDowns = secondsOf([&] {
        for (int i = 0; i < 100; ++i) {
            QTest::keyClick(control<TextPreview>(results, "preview"), Qt::Key_PageUp);
            control<TextPreview>(results, "preview")->viewport()->repaint();
        }
    });
    // F3 is sent to the results window 100 times, with a repaint after each.
    const double nextChanges = secondsOf([&] {
        for (int i = 0; i < 100; ++i) {
            QTest::keyClick(&results, Qt::Key_F3);
            control<TextPreview>(results, "preview")->viewport()->repaint();
        }
    });
    // May be null, and then 0 changes are printed.
    const std::shared_ptr<const ChangeMap> changes = form.resultsModel().changesOf(0);
    std::printf("run_and_first_preview_s %.3f\nclick_to_first_screen_s %.3f\n"
                "scroll_to_end_s %.3f\npage_up_ms %.2f\nf3_ms %.2f\nrows %lld\nchanges %lld\n"
                "peak_mb %.0f\n",
                run, firstScreen, toTheEnd, pageDowns * 10, nextChanges * 10,
                qlonglong(control<TextPreview>(results, "preview")->rowCount()),
                qlonglong(changes ? changes->spans.size() : 0), peakMegabytes());
    return 0;
}

// What the process holds now, not its peak.
double residentMegabytes()
{
    // The second field of statm is the count of resident pages; multiplied by the page size and
    // divided by 1 MiB, 25,600 pages of 4,096 bytes give 100. Returns 0 when the file cannot be
    // opened.
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> pages = status.readAll().split(' ');
    return pages.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// Paints the list's viewport now instead of waiting for the event loop.
void paint(QListView* list)
{
    list->viewport()->repaint();
}

int review(MainWindow& form, const QString& sets, const QString& folder)
{
    form.setList().appendSets(readSetsFile(sets, QStringLiteral(",")).sets);
    form.fileList().appendFileEntries(folderFilePaths(folder));
    // Taken after both lists are filled, so results_mb is only what the run and the results window
    // add.
    const double before = residentMegabytes();
    const double runSeconds = secondsOf([&] {
        control<QPushButton>(form, "startButton")->click();
        control<TextPreview>(*form.results(), "preview")->viewport()->repaint();
    });
    const double withResults = residentMegabytes();
    ResultsWindow& results = *form.results();
    ReviewWindow* review = nullptr;
    const double open = secondsOf([&] {
        control<QAction>(results, "reviewAction")->trigger();
        // The review window exists only after the action fires, so its pointer is taken inside the
        // timed work.
        review = results.reviewWindow();
        paint(control<QListView>(*review, "list"));
    });
    QListView* list = control<QListView>(*review, "list");
    const double pageDowns = secondsOf([&] {
        for (int i = 0; i < 100; ++i) {
            QTest::keyClick(list, Qt::Key_PageDown);
            paint(list);
        }
    });
    const double toTheEnd = secondsOf([&] {
        QTest::keyClick(list, Qt::Key_End);
        paint(list);
    });
    const double nextChanges = secondsOf([&] {
        for (int i = 0; i < 100; ++i) {
            // Shift+F3 goes to the review window itself, not to the list.
            QTest::keyClick(review, Qt::Key_F3, Qt::ShiftModifier);
            paint(list);
        }
    });
    // Picks the filter kind by combo index, types the text and presses Return; here index 0 is
    // used with a path pattern and index 1 with text, and empty text at index 1 runs with no
    // filter.
    const auto filter = [&](int kind, const QString& text) {
        return secondsOf([&] {
            control<QComboBox>(*review, "filterKind")->setCurrentIndex(kind);
            control<QLineEdit>(*review, "filterBox")->setText(text);
            QTest::keyClick(control<QLineEdit>(*review, "filterBox"), Qt::Key_Return);
            paint(list);
        });
    };
    const double pathFilter = filter(0, QStringLiteral("part0*/"));
    // Rows the model shows under the path filter, read before the next filter changes them.
    const qsizetype pathShown = control<ReviewModel>(*review, "model")->rowCount();
    const double textFilter = filter(1, QStringLiteral("beta colour"));
    const qsizetype textShown = control<ReviewModel>(*review, "model")->rowCount();
    const double noFilter = filter(1, QString());
    // Taken after all the filters, so review_mb also holds whatever they kept.
    const double withReview = residentMegabytes();
    std::printf("files %d\nchanges %lld\nrun_s %.3f\nresults_mb %.0f\nreview_open_s %.3f\n"
                "page_down_ms %.2f\nto_end_s %.3f\nf3_ms %.2f\npath_filter_s %.3f\n"
                "path_filter_rows %lld\ntext_filter_s %.3f\ntext_filter_rows %lld\n"
                "no_filter_s %.3f\nreview_mb %.0f\npeak_mb %.0f\n",
                form.fileList().count(),
                qlonglong(control<ReviewModel>(*review, "model")->changeCount()), runSeconds,
                withResults - before, open, pageDowns * 10, toTheEnd, nextChanges * 10, pathFilter,
                qlonglong(pathShown), textFilter, qlonglong(textShown), noFilter,
                withReview - withResults, peakMegabytes());
    return 0;
}

int run(MainWindow& form, const QString& sets, const QString& folder, bool followChanges)
{
    // Set before the sets and files are loaded; "run" passes true and "run-unfollowed" false.
    form.runController().followChanges(followChanges);
    form.setList().appendSets(readSetsFile(sets, QStringLiteral(",")).sets);
    form.fileList().appendFileEntries(folderFilePaths(folder));
    // Only the click is timed, with the events it queued.
    const double seconds = secondsOf([&] { control<QPushButton>(form, "startButton")->click(); });
    std::printf("files %d\nresults %lld\nrun_s %.3f\npeak_mb %.0f\n", form.fileList().count(),
                qlonglong(form.resultsModel().count()), seconds, peakMegabytes());
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    QtPlatform platform;
    MainWindow form(platform);
    form.fileList().addColumn(QStringLiteral("File(s)"));
    form.show();
    // preview takes a file and an optional sets file; value(3) is empty when the sets file is
    // missing, which selects the fixed set.
    if ((arguments.size() == 3 || arguments.size() == 4) &&
        arguments[1] == QStringLiteral("preview"))
        return preview(form, arguments[2], arguments.value(3));
    if (arguments.size() == 4 && arguments[1] == QStringLiteral("run"))
        return run(form, arguments[2], arguments[3], true);
    if (arguments.size() == 4 && arguments[1] == QStringLiteral("review"))
        return review(form, arguments[2], arguments[3]);
    if (arguments.size() == 4 && arguments[1] == QStringLiteral("run-unfollowed"))
        return run(form, arguments[2], arguments[3], false);
    // Any other form of arguments prints the usage and ends with status 2.
    std::fputs("usage: bench-results preview FILE [SETS] | run[-unfollowed] SETS FOLDER | review "
               "SETS FOLDER\n",
               stderr);
    return 2;
}
