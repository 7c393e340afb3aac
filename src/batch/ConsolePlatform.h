#pragma once

#include "batch/Output.h"
#include "platform/Platform.h"

// The platform of the batch command: no windows and no one to ask. A box that would be
// shown is written to standard error instead, and every question is answered No.
class ConsolePlatform : public Platform
{
public:
    explicit ConsolePlatform(Output& errors) : m_errors(errors) {}

    MessageAnswer messageBox(const MessageBoxRequest& request) override;
    QString inputBox(const QString&, const QString&, const QString&) override { return {}; }
    FileChoice openFiles(const FileDialogRequest&) override { return {}; }
    QString saveFile(const FileDialogRequest&) override { return {}; }
    QString browseFolder(const QString&) override { return {}; }
    void openInDesktop(const QString&) override {}
    // The same settings file as the windows read; never written from here.
    QString readSetting(const SettingKey& key, const QString& defaultValue) override;
    void writeSetting(const SettingKey&, const QString&) override {}
    void processEvents() override {}
    void waitForEvents(int) override {}
    QSize screenSize() override { return {}; }
    QString applicationFolder() override;

private:
    Output& m_errors;
};
