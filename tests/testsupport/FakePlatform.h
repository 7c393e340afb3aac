#pragma once

#include "platform/Platform.h"

#include <QMap>
#include <deque>
#include <functional>
#include <optional>

// A scripted platform for tests. A test queues, in order, the prompts it expects with the
// answers to give; any other prompt fails the test, as does an expected prompt that never
// came. Every prompt shown is recorded so tests can assert its exact texts.
class FakePlatform : public Platform
{
public:
    enum class Kind { Message, Input, Checklist, OpenFiles, SaveFile, BrowseFolder };

    struct Prompt {
        Kind kind = Kind::Message;
        QString title;
        QString text; // message text, input prompt or folder-browser prompt
        MessageButtons buttons = MessageButtons::Ok;
        MessageIcon icon = MessageIcon::None;
        QString defaultAnswer;
        QList<FileFilter> filters;
        bool multipleSelection = false;
        QStringList items; // a checklist's, with their ticks as shown
        QList<bool> ticked;
    };

    ~FakePlatform() override;

    void expectMessage(MessageAnswer answer = MessageAnswer::Ok);
    void expectInput(const QString& answer);
    // None: Cancel.
    void expectChecklist(const std::optional<QList<bool>>& answer);
    void expectOpenFiles(const FileChoice& answer);
    void expectSaveFile(const QString& answer);
    void expectBrowseFolder(const QString& answer);

    QList<Prompt> prompts;
    QList<Prompt> messages() const;
    QStringList openedInDesktop;
    QMap<QString, QString> settings; // "vendor/application/key" -> value
    int processEventsCalls = 0;
    qint64 clockMilliseconds = 1000;
    qint64 millisecondsPerProcessEvents = 100;
    double midnightSeconds = 43200;
    QSize screen{1920, 1080};
    QString appFolder = QStringLiteral("/opt/tallowmere");
    // Runs when a prompt is shown, before it is answered.
    std::function<void(const Prompt&)> onPrompt;
    // Runs at every processEvents call, after the clock moved: lets a test act "during" a yield.
    std::function<void()> onProcessEvents;

    MessageAnswer messageBox(const MessageBoxRequest& request) override;
    QString inputBox(const QString& title, const QString& prompt,
                     const QString& defaultAnswer) override;
    std::optional<QList<bool>> checklist(const ChecklistRequest& request) override;
    FileChoice openFiles(const FileDialogRequest& request) override;
    QString saveFile(const FileDialogRequest& request) override;
    QString browseFolder(const QString& prompt) override;
    void openInDesktop(const QString& folderOrAddress) override;
    QString readSetting(const SettingKey& key, const QString& defaultValue) override;
    void writeSetting(const SettingKey& key, const QString& value) override;
    void processEvents() override;
    void waitForEvents(int milliseconds) override;
    qint64 monotonicMilliseconds() override { return clockMilliseconds; }
    double secondsSinceMidnight() override { return midnightSeconds; }
    QSize screenSize() override { return screen; }
    QString applicationFolder() override { return appFolder; }

    static QString settingPath(const SettingKey& key);

private:
    struct Expected {
        Kind kind;
        MessageAnswer message = MessageAnswer::Ok;
        QString text;
        FileChoice files;
        std::optional<QList<bool>> ticks;
    };

    void handleEventsFor(qint64 milliseconds);

    // The next expected answer, if it is of this kind; otherwise the test fails.
    std::optional<Expected> take(Kind kind, const Prompt& shown);

    std::deque<Expected> m_expected;
};
