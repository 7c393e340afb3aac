// Times "Add All Text File(s) In Folder" on a large tree, from the click to the last entry
// shown, in the real main window: the folder browser is answered by the benchmark, and the
// longest stretch without handling window events is measured along the way.
#include "app/MainWindow.h"
#include "files/FileList.h"
#include "files_ui/FileListView.h"
#include "platform_qt/QtPlatform.h"
#include "testsupport/Controls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <cstdio>

namespace
{

class BenchPlatform : public QtPlatform
{
public:
    explicit BenchPlatform(QString folder) : m_folder(std::move(folder)) { m_sinceYield.start(); }

    QString browseFolder(const QString&) override { return m_folder; }
    void processEvents() override
    {
        longestWithoutEvents = std::max(longestWithoutEvents, m_sinceYield.nsecsElapsed());
        ++yields;
        QtPlatform::processEvents();
        m_sinceYield.restart();
    }

    qint64 longestWithoutEvents = 0;
    qint64 yields = 0;

private:
    QString m_folder;
    QElapsedTimer m_sinceYield;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (application.arguments().size() != 2) {
        std::fputs("usage: bench-folder-walk FOLDER\n", stderr);
        return 2;
    }
    BenchPlatform platform(application.arguments()[1]);
    MainWindow form(platform);
    form.fileList().addColumn(QStringLiteral("File(s)"));
    form.show();
    QApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    control<QPushButton>(form, "addFolderButton")->click();
    control<FileListView>(form, "fileListView")->scrollToBottom();
    control<FileListView>(form, "fileListView")->repaint();
    QApplication::processEvents();
    const double seconds = clock.nsecsElapsed() / 1e9;

    // Usable at that size: select and remove the last entry, scroll to the top.
    clock.restart();
    control<FileListView>(form, "fileListView")
        ->setCurrentIndex(form.fileList().index(form.fileList().count() - 1, 0));
    control<FileListView>(form, "fileListView")->removeSelectedEntry();
    control<FileListView>(form, "fileListView")->scrollToTop();
    control<FileListView>(form, "fileListView")->repaint();
    const double removal = clock.nsecsElapsed() / 1e9;

    std::printf("entries %d\nseconds %.3f\nlongest_without_events_ms %.1f\nyields %lld\n"
                "select_remove_scroll_ms %.1f\n",
                form.fileList().count() + 1, seconds, platform.longestWithoutEvents / 1e6,
                platform.yields, removal * 1000);
    return 0;
}
