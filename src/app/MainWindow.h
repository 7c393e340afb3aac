#pragma once

#include "matching/FindReplaceSet.h"
#include "shell/Twips.h"

#include <QWidget>
#include <memory>

class FileList;
class FileListView;
class Platform;
class ResultsModel;
class ResultsWindow;
class RunController;
class RunProgress;
class SetList;
class SetListBoxes;
class QAction;
class QGroupBox;
class QLabel;
class QListView;
class QPushButton;
class SkinEngine;
class Splash;
class WindowPointer;

// The main window: the file list, the find-and-replace sets and the eleven commands.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(Platform& platform, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence; runs once, before the window is first shown.
    void startUp();

    FileList& fileList() { return *m_fileList; }
    SetList& setList() { return *m_setList; }
    // The results window; null until the first run that passes its checks.
    ResultsWindow* results() { return m_resultsWindow.get(); }
    const ResultsModel& resultsModel() const { return *m_results; }
    // The progress display of the run under way, if it has appeared.
    RunProgress* runProgress();
    RunController& runController() { return *m_runController; }

    // Its controls are found by their object names, the names of the members below without
    // "m_" ("startButton"), as tests and tools find them; the splash, a window of its own,
    // among the top-level windows ("splash").

public Q_SLOTS:
    void addFiles();
    void startReplacing();
    void clearFileList();
    void addSet();
    void addFolder();
    void deleteSelectedSet();
    void loadSets();
    void saveSets();
    void clearSets();
    void showHelp();
    void loadSamples();
    void undoLastSave();
    void redoLastUndo();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Splash* splash;
    WindowPointer* pointer;
    QPushButton* addButton(QWidget* parent, const QString& caption, QRect twips,
                           void (MainWindow::*handler)());
    void buildFileArea();
    void buildSetsFrame();
    void setFocusOrder();
    void applySkin();
    void nameControls();
    void addFilterActions();
    void addFileListColumn();
    FindReplaceSets showAddSetDialog();
    ResultsWindow& resultsWindow();

    SkinEngine* m_skinEngine;
    FileListView* m_fileListView;
    QPushButton* m_addFilesButton;
    QPushButton* m_addFolderButton;
    QPushButton* m_clearListButton;
    QPushButton* m_samplesButton;
    QGroupBox* m_setsFrame;
    QLabel* m_findLabel;
    QLabel* m_replaceLabel;
    QListView* m_findList;
    QListView* m_replaceList;
    QPushButton* m_addSetButton;
    QPushButton* m_loadSetsButton;
    QPushButton* m_clearSetsButton;
    QPushButton* m_deleteSetButton;
    QPushButton* m_saveSetsButton;
    QPushButton* m_helpButton;
    QPushButton* m_startButton;
    QAction* m_undoSaveAction;
    QAction* m_redoUndoAction;
    QAction* m_keepOnlyAction;
    QAction* m_leaveOutAction;
    QAction* m_leaveOutIgnoredAction;
    Platform& m_platform;
    Twips m_twips;
    FileList* m_fileList;
    SetList* m_setList;
    SetListBoxes* m_setListBoxes = nullptr;
    ResultsModel* m_results;
    std::unique_ptr<ResultsWindow> m_resultsWindow;
    std::unique_ptr<RunController> m_runController;
};
