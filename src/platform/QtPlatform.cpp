#include "platform/QtPlatform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QUrl>

namespace
{

// The boxes speak in CR LF and lone CR line breaks; Qt's labels want LF.
QString withLineFeeds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// Qt takes the patterns from the last parentheses of a filter and, with the details hidden,
// shows the rest. So "All Files (*.*)" is shown as written while "*" matches every name,
// including those without an extension.
QStringList qtNameFilters(const QList<FileFilter>& filters)
{
    QStringList result;
    for (const FileFilter& filter : filters)
        result << filter.description + QStringLiteral(" (") + filter.patterns + u')';
    return result;
}

// An open dialog that also takes typed names of files that do not exist: the program adds
// them as they are, and says later what it cannot read. Folders and ".." still navigate.
class OpenDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList files = selectedFiles();
        const bool missing = std::any_of(files.cbegin(), files.cend(), [](const QString& file) {
            return !QFileInfo::exists(file) && !file.endsWith(QStringLiteral("/.."));
        });
        if (missing)
            QDialog::accept();
        else
            QFileDialog::accept();
    }
};

void prepare(QFileDialog& dialog, const FileDialogRequest& request)
{
    dialog.setWindowTitle(request.title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(qtNameFilters(request.filters));
}

} // namespace

QWidget* QtPlatform::dialogOwner()
{
    return QApplication::activeWindow();
}

MessageAnswer QtPlatform::messageBox(const MessageBoxRequest& request)
{
    QMessageBox box(
        request.icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
        request.title, withLineFeeds(request.text), QMessageBox::NoButton, dialogOwner());
    box.setTextFormat(Qt::PlainText);
    if (request.buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MessageAnswer::Ok;
}

QString QtPlatform::inputBox(const QString& title, const QString& prompt,
                             const QString& defaultAnswer)
{
    bool accepted = false;
    const QString answer = QInputDialog::getText(dialogOwner(), title, prompt, QLineEdit::Normal,
                                                 defaultAnswer, &accepted);
    return accepted ? answer : QString();
}

FileChoice QtPlatform::openFiles(const FileDialogRequest& request)
{
    OpenDialog dialog(dialogOwner());
    prepare(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.multipleSelection ? QFileDialog::ExistingFiles
                                                 : QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return fileChoiceOf(dialog.selectedFiles(), dialog.directory().absolutePath());
}

QString QtPlatform::saveFile(const FileDialogRequest& request)
{
    QFileDialog dialog(dialogOwner());
    prepare(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The program asks before it overwrites, in its own words.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QString QtPlatform::browseFolder(const QString& prompt)
{
    return QFileDialog::getExistingDirectory(dialogOwner(), prompt, QString(),
                                             QFileDialog::ShowDirsOnly |
                                                 QFileDialog::DontUseNativeDialog);
}

void QtPlatform::openInDesktop(const QString& folderOrAddress)
{
    const QUrl url = folderOrAddress.contains(QStringLiteral("://"))
                         ? QUrl(folderOrAddress)
                         : QUrl::fromLocalFile(folderOrAddress);
    QDesktopServices::openUrl(url);
}

QString QtPlatform::readSetting(const SettingKey& key, const QString& defaultValue)
{
    return QSettings(key.vendor, key.application).value(key.key, defaultValue).toString();
}

void QtPlatform::writeSetting(const SettingKey& key, const QString& value)
{
    QSettings(key.vendor, key.application).setValue(key.key, value);
}

void QtPlatform::processEvents()
{
    QCoreApplication::processEvents();
}

void QtPlatform::waitForEvents(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

QSize QtPlatform::screenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(1024, 768);
}

QString QtPlatform::applicationFolder()
{
    // Qt reads the executable's real location, so a launcher that is a symbolic link works.
    return QCoreApplication::applicationDirPath();
}
