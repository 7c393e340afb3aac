/*
 * Declares a Platform implementation that overrides every platform service: message, input and
 * checklist boxes, file and folder dialogs, opening a folder or address on the desktop, reading
 * and writing settings, running the event loop, the screen size and the application folder.
 */
#pragma once

#include "platform/Platform.h"

class QWidget;

// The platform the program runs on: Qt's boxes and dialogs, QSettings, QDesktopServices.
class QtPlatform : public Platform
{
public:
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
    QSize screenSize() override;
    QString applicationFolder() override;

private:
    // Static, so it uses no object state; only a forward declaration of QWidget is needed for its
    // result.
    static QWidget* dialogOwner();
};
