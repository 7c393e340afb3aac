/*
 * Builds the main window from controls measured in twips and routes each command to the lists or
 * helpers that do the work. The constructor lays out the file area, the sets frame and the start
 * button. It then fixes the tab order, names the controls and links the set list to its two list
 * views, and startUp finishes the look and the start-up chores. Most slots hand m_platform, with
 * the file list or the set list, to a free function, or run one step through an ErrorTrap.
 * Starting a run passes the file entries and sets to the RunController, which asks back for the
 * results window through resultsWindow().
 */
#include "app/MainWindow.h"

#include "app/HomePage.h"
#include "app/RunController.h"
#include "app/RunProgress.h"
#include "app/SampleFiles.h"
#include "app/Splash.h"
#include "app/UndoLastSave.h"
#include "files/FileList.h"
#include "files/FileProbe.h"
#include "files_ui/AddFiles.h"
#include "files_ui/FileListView.h"
#include "files_ui/FilterFiles.h"
#include "platform/Platform.h"
#include "results/ResultsModel.h"
#include "results/ResultsWindow.h"
#include "sets/AddSets.h"
#include "sets/SetList.h"
#include "sets/SetsFile.h"
#include "sets_ui/AddSetDialog.h"
#include "sets_ui/SetListBoxes.h"
#include "shell/Conventions.h"
#include "shell/SkinEngine.h"
#include "shell/WindowPointer.h"
#include "support/ApplicationTitle.h"
#include "support/ErrorTrap.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>

namespace
{

const QString HelpText = QStringLiteral(
    "Be patient with bigger files. 1 replacement in an 100 MB file took 4 minutes on a 4.2 GHz "
    "computer.");

void paintWhite(QWidget* widget)
{
    paintBackground(widget, Qt::white);
}

} // namespace

// The initialisers follow the members' declaration order, so pointer and m_results already exist
// when the RunController is made from them.
MainWindow::MainWindow(Platform& platform, QWidget* parent)
    : QWidget(parent), splash(new Splash(platform)), pointer(new WindowPointer(this)),
      m_skinEngine(new SkinEngine), m_platform(platform), m_twips(Twips::forScreen()),
      m_fileList(new FileList(this)), m_setList(new SetList(this)),
      m_results(new ResultsModel(this)),
      m_runController(std::make_unique<RunController>(
          platform, *this, *pointer, *m_results,
          [this]() -> ResultsWindow& { return resultsWindow(); }, probeFile))
{
    // The skin engine is made without a parent in the initialiser list; giving it this window as
    // parent lets Qt delete it with the window.
    m_skinEngine->setParent(this);
    setFont(windowFont());
    // Sizes and positions throughout are in twips; m_twips converts them to pixels for this
    // screen.
    makeFixedWindow(this, m_twips.size(8040, 7650));
    paintWhite(this);
    buildFileArea();
    buildSetsFrame();
    m_startButton = addButton(this, QStringLiteral("Start Replacing"), {120, 7120, 7800, 405},
                              &MainWindow::startReplacing);
    // This comes after every control it orders has been built by the calls above.
    setFocusOrder();
    pointer->watchControls();
    // This needs m_findList and m_replaceList, which only exist once buildSetsFrame has run.
    m_setListBoxes = new SetListBoxes(m_platform, *m_setList, m_findList, m_replaceList, this);
    // This runs last because every pointer in its table, including the actions made in
    // buildFileArea, must already be set.
    nameControls();
}

void MainWindow::nameControls()
{
    // Adding a control means adding a line here, or tests and tools that look it up by name will
    // not find it.
    const std::pair<QObject*, const char*> controls[] = {
        {m_fileListView, "fileListView"},
        {m_addFilesButton, "addFilesButton"},
        {m_addFolderButton, "addFolderButton"},
        {m_clearListButton, "clearListButton"},
        {m_samplesButton, "samplesButton"},
        {m_setsFrame, "setsFrame"},
        {m_findLabel, "findLabel"},
        {m_replaceLabel, "replaceLabel"},
        {m_findList, "findList"},
        {m_replaceList, "replaceList"},
        {m_addSetButton, "addSetButton"},
        {m_loadSetsButton, "loadSetsButton"},
        {m_clearSetsButton, "clearSetsButton"},
        {m_deleteSetButton, "deleteSetButton"},
        {m_saveSetsButton, "saveSetsButton"},
        {m_helpButton, "helpButton"},
        {m_startButton, "startButton"},
        {m_undoSaveAction, "undoSaveAction"},
        {m_redoUndoAction, "redoUndoAction"},
        {m_keepOnlyAction, "keepOnlyAction"},
        {m_leaveOutAction, "leaveOutAction"},
        {m_leaveOutIgnoredAction, "leaveOutIgnoredAction"},
        {pointer, "pointer"},
        {splash, "splash"},
    };
    for (const auto& [control, name] : controls)
        control->setObjectName(QLatin1String(name));
}

// The splash is created without a parent, so the Qt object tree does not delete it; every other
// control is a child and goes with the window.
MainWindow::~MainWindow()
{
    delete splash;
}

// The leading :: is needed because this member has the same name as the free function it calls.
void MainWindow::undoLastSave()
{
    ::undoLastSave(m_platform, *pointer);
}

void MainWindow::redoLastUndo()
{
    ::redoLastUndo(m_platform, *pointer);
}

// exec blocks until the dialog closes, and the sets are read only after that.
FindReplaceSets MainWindow::showAddSetDialog()
{
    AddSetDialog dialog(m_platform);
    dialog.exec();
    return dialog.sets();
}

// twips only carries numbers in twips. For example, {120, 7120, 7800, 405} becomes a pixel
// rectangle through m_twips before the button is placed.
QPushButton* MainWindow::addButton(QWidget* parent, const QString& caption, QRect twips,
                                   void (MainWindow::*handler)())
{
    auto* button = makePushButton(
        parent, caption, m_twips.rect(twips.x(), twips.y(), twips.width(), twips.height()));
    connect(button, &QPushButton::clicked, this, handler);
    return button;
}

void MainWindow::addFilterActions()
{
    // Each filter is a free function over the platform and file list. The action is parented to
    // the list view, so it appears in the list's context menu.
    const auto addAction = [this](const QString& text, void (*filter)(Platform&, FileList&)) {
        auto* action = new QAction(text, m_fileListView);
        m_fileListView->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, filter] { filter(m_platform, *m_fileList); });
        return action;
    };
    m_keepOnlyAction =
        addAction(QStringLiteral("Keep Only Files Matching..."), keepOnlyFilesMatching);
    m_leaveOutAction =
        addAction(QStringLiteral("Leave Out Files Matching..."), leaveOutFilesMatching);
    m_leaveOutIgnoredAction =
        addAction(QStringLiteral("Leave Out Files Git Ignores"), leaveOutFilesGitIgnores);
}

void MainWindow::buildFileArea()
{
    m_fileListView = new FileListView(this);
    m_fileListView->setGeometry(m_twips.rect(120, 120, 7800, 1575));
    m_fileListView->setFileList(m_fileList);
    m_fileListView->setAccessibleName(QStringLiteral("File(s)"));
    // One action serves the list's context menu and Ctrl+Z anywhere in the window.
    m_undoSaveAction = new QAction(QStringLiteral("Undo Last Save..."), m_fileListView);
    m_undoSaveAction->setShortcut(QKeySequence::Undo);
    m_undoSaveAction->setShortcutContext(Qt::WindowShortcut);
    m_fileListView->addAction(m_undoSaveAction);
    // With this policy the right-click menu lists the view's actions: undo, redo and the three
    // filters.
    m_fileListView->setContextMenuPolicy(Qt::ActionsContextMenu);
    openMenuFromKeyboard(m_fileListView);
    connect(m_undoSaveAction, &QAction::triggered, this, &MainWindow::undoLastSave);
    m_redoUndoAction = new QAction(QStringLiteral("Redo Last Undo..."), m_fileListView);
    // Redo answers both Ctrl+Shift+Z and Ctrl+Y.
    m_redoUndoAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    m_redoUndoAction->setShortcutContext(Qt::WindowShortcut);
    m_fileListView->addAction(m_redoUndoAction);
    connect(m_redoUndoAction, &QAction::triggered, this, &MainWindow::redoLastUndo);
    addFilterActions();
    connect(m_fileListView, &FileListView::filesDropped, this,
            [this](const QStringList& paths) { addDroppedPaths(paths, m_platform, *m_fileList); });
    m_fileListView->setToolTip(QStringLiteral(
        "Drag and drop files here. Double-click item to remove it. Move bar to right and out of "
        "window to reveal full names."));

    // The two columns start at 120 and 4080 with width 3840, so the right edge is 4080 + 3840 =
    // 7920, which is 120 + 7800, the list's own right edge.
    m_addFilesButton = addButton(this, QStringLiteral("Add Text File(s)"), {120, 1800, 3840, 405},
                                 &MainWindow::addFiles);
    m_addFolderButton = addButton(this, QStringLiteral("Add All Text File(s) In Folder"),
                                  {4080, 1800, 3840, 405}, &MainWindow::addFolder);
    m_clearListButton = addButton(this, QStringLiteral("Clear List"), {120, 2320, 3840, 405},
                                  &MainWindow::clearFileList);
    m_samplesButton = addButton(this, QStringLiteral("Load Sample/Example Files"),
                                {4080, 2325, 3840, 405}, &MainWindow::loadSamples);
}

void MainWindow::buildSetsFrame()
{
    m_setsFrame = new QGroupBox(QStringLiteral("Find and Replace Sets"), this);
    // Controls made below with the frame as parent are positioned relative to the frame, not the
    // window.
    m_setsFrame->setGeometry(m_twips.rect(120, 2790, 7800, 4215));
    paintWhite(m_setsFrame);

    m_findLabel = new QLabel(QStringLiteral(" Find what (exact case):"), m_setsFrame);
    placeLabel(m_findLabel, m_twips.rect(240, 300, 2175, 255));
    m_replaceLabel = new QLabel(QStringLiteral(" Replace with:"), m_setsFrame);
    placeLabel(m_replaceLabel, m_twips.rect(3990, 300, 1815, 255));
    paintWhite(m_findLabel);
    paintWhite(m_replaceLabel);

    m_findList = new QListView(m_setsFrame);
    // The lists sit at 240 and 3990, each 3570 wide, leaving a gap of 3990 − 3810 = 180 twips.
    m_findList->setGeometry(m_twips.rect(240, 555, 3570, 1860));
    m_replaceList = new QListView(m_setsFrame);
    m_replaceList->setGeometry(m_twips.rect(3990, 555, 3570, 1860));
    // Screen readers name each list by its label.
    m_findList->setAccessibleName(m_findLabel->text().trimmed());
    m_replaceList->setAccessibleName(m_replaceLabel->text().trimmed());

    m_addSetButton = addButton(m_setsFrame, QStringLiteral("Add 1 Set"), {240, 2580, 3570, 405},
                               &MainWindow::addSet);
    m_loadSetsButton = addButton(m_setsFrame, QStringLiteral("Load Sets From File"),
                                 {240, 3105, 3570, 405}, &MainWindow::loadSets);
    m_clearSetsButton = addButton(m_setsFrame, QStringLiteral("Clear All Sets"),
                                  {240, 3615, 3570, 405}, &MainWindow::clearSets);
    m_deleteSetButton = addButton(m_setsFrame, QStringLiteral("Delete Selected Set"),
                                  {3990, 2580, 3570, 405}, &MainWindow::deleteSelectedSet);
    m_saveSetsButton = addButton(m_setsFrame, QStringLiteral("Save Sets To File"),
                                 {3990, 3105, 3570, 405}, &MainWindow::saveSets);
    m_helpButton = addButton(m_setsFrame, QStringLiteral("Help"), {3990, 3615, 3570, 405},
                             &MainWindow::showHelp);
}

void MainWindow::setFocusOrder()
{
    // The tab order does not follow the layout: the replace list comes before the find list, and
    // the start button sits between the folder and clear buttons.
    const QList<QWidget*> order = {
        m_fileListView,    m_replaceList,     m_findList,        m_addSetButton, m_loadSetsButton,
        m_clearSetsButton, m_deleteSetButton, m_saveSetsButton,  m_helpButton,   m_addFilesButton,
        m_addFolderButton, m_startButton,     m_clearListButton, m_samplesButton};
    // Each pair of neighbours is chained, so 14 widgets give 13 setTabOrder calls.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void MainWindow::startUp()
{
    // The skin goes on first, before the window is centred and the splash appears.
    applySkin();
    centreWindow(this, m_platform.screenSize());
    pointer->setHandCursor(loadHandCursor(m_platform.applicationFolder()));
    showHomePageByChance(m_platform);
    splash->showAtStartUp();
    setWindowTitle(QStringLiteral("Tallowmere Software"));
    setWindowIcon(applicationIcon());
    addFileListColumn();
}

void MainWindow::applySkin()
{
    const QString path = m_platform.applicationFolder() + QStringLiteral("/x/o.cjs");
    const QFileInfo skinFile(path);
    // A missing or hidden skin file leaves the default look with no message.
    if (!skinFile.isFile() || skinFile.isHidden())
        return;
    applySystemColours(this);
    m_skinEngine->loadSkin(path);
    // Beyond this window, the skin is also set to reach later windows, message boxes and file
    // dialogs.
    m_skinEngine->setReach(SkinEngine::Reach::LaterWindows, true);
    m_skinEngine->setReach(SkinEngine::Reach::Boxes, true);
    m_skinEngine->setReach(SkinEngine::Reach::FileDialogs, true);
    m_skinEngine->applyToWindow(this);
}

void MainWindow::addFileListColumn()
{
    m_fileList->addColumn(QStringLiteral("File(s)"));
    // At 7000 twips the first column starts narrower than the 7800-twip list; the tooltip tells
    // the user to drag its bar to see full names.
    m_fileListView->header()->resizeSection(0, m_twips.toPixels(7000));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Hidden windows (the splash, the results) go with the main window.
    QCoreApplication::quit();
}

void MainWindow::addFiles()
{
    addChosenFiles(m_platform, *m_fileList);
}

void MainWindow::startReplacing()
{
    // RunController::start returns at once if a run is already under way, so a second click during
    // a run does nothing.
    m_runController->start({m_fileList->entries(), m_setList->sets()});
}

RunProgress* MainWindow::runProgress()
{
    // This is null before the first second of a run has passed and after the run has ended.
    return m_runController->progress();
}

// Made the first time a run needs it.
ResultsWindow& MainWindow::resultsWindow()
{
    // The RunController reaches this through the lambda given to it in the constructor. The window
    // shares m_results with it and lives until the main window goes.
    if (!m_resultsWindow)
        m_resultsWindow = std::make_unique<ResultsWindow>(m_platform, this, *m_results);
    return *m_resultsWindow;
}

void MainWindow::clearFileList()
{
    using Site = ErrorSites::ClearFileList;
    // The one step runs through an ErrorTrap labelled with this command's site and statement, as
    // in the other single-step commands below.
    ErrorTrap(m_platform, Site::site).run(Site::Clear, [&] { m_fileList->clear(); });
}

void MainWindow::addSet()
{
    // The dialog is handed over as a callable, so addSetsFromDialog decides when to show it.
    addSetsFromDialog(m_platform, *m_setList, [this] { return showAddSetDialog(); });
}

void MainWindow::addFolder()
{
    // addFolderFiles calls this with true before its search and false after, switching the pointer
    // between busy and normal.
    addFolderFiles(m_platform, *m_fileList, [this](bool busy) {
        if (busy)
            pointer->setBusy();
        else
            pointer->setDefault();
    });
}

void MainWindow::deleteSelectedSet()
{
    using Site = ErrorSites::DeleteSelectedSet;
    ErrorTrap(m_platform, Site::site).run(Site::RemoveSelected, [&] {
        m_setList->removeSelected();
    });
}

void MainWindow::loadSets()
{
    loadSetsFromChosenFiles(m_platform, *m_setList);
}

void MainWindow::saveSets()
{
    saveSetsToChosenFile(m_platform, *m_setList);
}

void MainWindow::clearSets()
{
    using Site = ErrorSites::ClearSets;
    ErrorTrap(m_platform, Site::site).run(Site::Clear, [&] { m_setList->clear(); });
}

void MainWindow::showHelp()
{
    using Site = ErrorSites::ShowHelp;
    ErrorTrap(m_platform, Site::site).run(Site::ShowHelpBox, [&] {
        // The message box takes the help text as its message and ApplicationTitle as its title.
        m_platform.messageBox({HelpText, ApplicationTitle});
    });
}

void MainWindow::loadSamples()
{
    // This fills both the file list and the set list.
    loadSampleFiles(m_platform, *m_fileList, *m_setList);
}
