#pragma once

#include "app/MainWindow.h"
#include "files/FileList.h"
#include "testsupport/Controls.h"
#include "testsupport/FakePlatform.h"
#include "testsupport/FileHelpers.h"

#include <QDir>
#include <QMap>
#include <QPushButton>
#include <QTreeView>

// A test class whose tests drive the main window on a scripted platform, with a backups log
// and a history of saves of their own. Its init() calls openMainWindow(), its cleanup()
// closeMainWindow(). (Header only: the tests that use it link the program's windows.)
class MainWindowTest : public TestWithFolder
{
protected:
    FakePlatform* m_platform = nullptr;
    MainWindow* m_form = nullptr;

    void openMainWindow()
    {
        qputenv("TEMP", m_dir.path().toUtf8());
        // A history of saves of this test's own, which no earlier one has filled.
        qputenv("XDG_STATE_HOME", QFile::encodeName(path("state")));
        m_platform = new FakePlatform;
        m_form = new MainWindow(*m_platform);
        m_form->show();
    }

    void closeMainWindow()
    {
        delete m_form;
        delete m_platform;
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    // Files written with these bytes (none for a null one) and listed, in the map's order.
    void addFiles(const QMap<QString, QByteArray>& files)
    {
        for (auto it = files.begin(); it != files.end(); ++it) {
            if (!it.value().isNull())
                writeBytes(path(it.key()), it.value());
            m_form->fileList().appendFileEntry(path(it.key()));
        }
    }

    void start() { control<QPushButton>(*m_form, "startButton")->click(); }

    // What a list's rows show.
    static QStringList rowsOf(QTreeView* view)
    {
        QStringList rows;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            rows << view->model()->index(row, 0).data().toString();
        return rows;
    }
};
