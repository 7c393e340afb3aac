#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Everything the program asks of the desktop goes through this interface: boxes, dialogs,
// the shell, settings, the event loop, the clock. The program uses QtPlatform; tests use a
// scripted fake so that no test ever opens a real window or starts another program.

enum class MessageButtons { Ok, YesNo, YesNoCancel };
enum class MessageIcon { None, Exclamation };
// Escape and the close box answer No to Yes/No, and Cancel to Yes/No/Cancel.
enum class MessageAnswer { Ok, Yes, No, Cancel };

struct MessageBoxRequest {
    QString text;
    QString title;
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;
};

// One entry of a file dialog's filter list, e.g. {"All Files (*.*)", "*"}.
struct FileFilter {
    QString description;
    QString patterns;
};

struct FileDialogRequest {
    QString title;
    QList<FileFilter> filters;
    bool multipleSelection = false;
};

// What an open dialog returns. Nothing chosen: no names. One file: `names` holds its full
// path as the dialog gave it and `folder` is empty. Several files: `folder` is the folder
// they were chosen in and `names` their names in the dialog's order.
struct FileChoice {
    QString folder;
    QStringList names;

    bool isEmpty() const { return names.isEmpty(); }
    bool isSingleFile() const { return folder.isEmpty() && names.size() == 1; }
};

// The choice of a dialog whose current folder is `folder`, from the full paths it selected:
// several files of that folder come as their names; files typed with a path of their own
// (another folder, or a subfolder) keep their full paths, and `folder` is then empty.
FileChoice fileChoiceOf(const QStringList& paths, const QString& folder);

// A list of choices, each ticked or not, with OK and Cancel.
struct ChecklistRequest {
    QString title;
    QString prompt;
    QStringList items;
    QList<bool> ticked;
};

struct SettingKey {
    QString vendor;
    QString application;
    QString key;
};

// A key of the program's own settings file (~/.config/Brindlecove/Tallowmere Software.conf).
inline SettingKey programSetting(const QString& key)
{
    return {QStringLiteral("Brindlecove"), QStringLiteral("Tallowmere Software"), key};
}

// A value as the settings file holds it (QSettings), or `defaultValue`: how the platforms
// that read the real file read it.
QString storedSetting(const SettingKey& key, const QString& defaultValue);

class Platform;

// The program's own settings, read through `platform`, for a layer that knows no Platform.
std::function<QString(const QString& key)> programSettings(Platform& platform);

class Platform
{
public:
    virtual ~Platform() = default;

    virtual MessageAnswer messageBox(const MessageBoxRequest& request) = 0;
    // Empty when the user cancels or clears the field.
    virtual QString inputBox(const QString& title, const QString& prompt,
                             const QString& defaultAnswer) = 0;
    // The ticks as OK left them; none on Cancel (or Escape, or the close box).
    virtual std::optional<QList<bool>> checklist(const ChecklistRequest& request) = 0;
    virtual FileChoice openFiles(const FileDialogRequest& request) = 0;
    // Empty when the user cancels.
    virtual QString saveFile(const FileDialogRequest& request) = 0;
    // Empty when the user cancels.
    virtual QString browseFolder(const QString& prompt) = 0;
    // Opens a folder in the file manager, or an address in its handler; does not wait.
    virtual void openInDesktop(const QString& folderOrAddress) = 0;

    virtual QString readSetting(const SettingKey& key, const QString& defaultValue) = 0;
    virtual void writeSetting(const SettingKey& key, const QString& value) = 0;

    // Lets pending window events (repaints, clicks) be handled.
    virtual void processEvents() = 0;
    // Handles window events as they come, for at most this long: a wait that stays responsive.
    virtual void waitForEvents(int milliseconds) = 0;
    // Milliseconds on a clock that only moves forward.
    virtual qint64 monotonicMilliseconds();
    // Seconds since local midnight, with fractions.
    virtual double secondsSinceMidnight();

    virtual QSize screenSize() = 0;
    // The folder that holds the executable, without a final "/" (except for "/").
    virtual QString applicationFolder() = 0;
};
