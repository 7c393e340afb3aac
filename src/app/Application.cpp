#include "app/Application.h"

#include "app/MainWindow.h"
#include "platform_qt/QtPlatform.h"
#include "shell/Conventions.h"
#include "shell/FocusRingStyle.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace
{

// Qt aborts when it finds no display; say so plainly instead.
bool displayAvailable()
{
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
           qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

const char* const NoDisplaySentence =
    "No display is available, so Tallowmere cannot open its window; start it from a desktop "
    "session.\n";

// While the application connects to the display, a fatal message means there is none that
// works (DISPLAY names a server that is gone): end with the plain sentence, not a crash.
QStringList messagesWhileConnecting;

void exitWithoutDisplay(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtFatalMsg) {
        messagesWhileConnecting << message;
        return;
    }
    std::fputs(NoDisplaySentence, stderr);
    std::_Exit(EXIT_FAILURE);
}

// For installers and packagers: TALLOWMERE_CHECK_RESOURCES=1 lists what the program finds
// beside its executable and exits, 0 when everything it ships is there.
int checkResources(Platform& platform)
{
    const QString folder = platform.applicationFolder();
    const int samples =
        int(QDir(folder + QStringLiteral("/Samples")).entryList(QDir::Files).size());
    const QStringList pictures = QDir(folder + QStringLiteral("/Splash")).entryList(QDir::Files);
    const bool cursor = loadHandCursor(folder).has_value();
    const bool help = QFileInfo::exists(folder + QStringLiteral("/help/index.html"));
    std::printf("application folder: %s\nsamples: %d\nsplash picture: %s\nhand cursor: %s\n"
                "help page: %s\n",
                qPrintable(folder), samples,
                pictures.isEmpty() ? "missing" : qPrintable(pictures[0]),
                cursor ? "loaded" : "missing", help ? "found" : "missing");
    return samples > 0 && !pictures.isEmpty() && cursor && help ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace

int runTallowmere(int argc, char* argv[])
{
    // A file-size limit makes a save fail with a message, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // The resource check shows no window, so it needs no display either.
    const bool resourceCheck = qEnvironmentVariableIntValue("TALLOWMERE_CHECK_RESOURCES") != 0;
    if (resourceCheck)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!displayAvailable()) {
        std::fputs(NoDisplaySentence, stderr);
        return EXIT_FAILURE;
    }
    const QtMessageHandler previous = qInstallMessageHandler(exitWithoutDisplay);
    QApplication application(argc, argv);
    qInstallMessageHandler(previous);
    for (const QString& message : std::as_const(messagesWhileConnecting))
        qWarning().noquote() << message;
    QApplication::setOrganizationName(QStringLiteral("Brindlecove"));
    QApplication::setApplicationName(QStringLiteral("Tallowmere Software"));
    QApplication::setWindowIcon(applicationIcon());
    QApplication::setStyle(new FocusRingStyle);

    QtPlatform platform;
    if (resourceCheck)
        return checkResources(platform);
    MainWindow mainWindow(platform);
    mainWindow.startUp();
    mainWindow.show();
    return application.exec();
}
