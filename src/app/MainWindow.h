#pragma once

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
struct SetDialogTexts;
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

    FileListView* fileListView;
    QPushButton* addFilesButton;
    QPushButton* addFolderButton;
    QPushButton* clearListButton;
    QPushButton* samplesButton;
    QGroupBox* setsFrame;
    QLabel* findLabel;
    QLabel* replaceLabel;
    QListView* findList;
    QListView* replaceList;
    QPushButton* addSetButton;
    QPushButton* loadSetsButton;
    QPushButton* clearSetsButton;
    QPushButton* deleteSetButton;
    QPushButton* saveSetsButton;
    QPushButton* helpButton;
    QPushButton* startButton;
    QAction* undoSaveAction;
    SkinEngine* skinEngine;
    Splash* splash;
    WindowPointer* pointer;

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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* addButton(QWidget* parent, const QString& caption, QRect twips,
                           void (MainWindow::*handler)());
    void buildFileArea();
    void buildSetsFrame();
    void setFocusOrder();
    void applySkin();
    void addFileListColumn();
    void showAddSetDialog();
    ResultsWindow& resultsWindow();

    Platform& m_platform;
    Twips m_twips;
    FileList* m_fileList;
    SetList* m_setList;
    SetListBoxes* m_setListBoxes = nullptr;
    std::unique_ptr<SetDialogTexts> m_setDialogTexts;
    ResultsModel* m_results;
    std::unique_ptr<ResultsWindow> m_resultsWindow;
    std::unique_ptr<RunController> m_runController;
};
