/*
 * Builds the main window: a file list, a frame holding the find and replace lists, and buttons,
 * each placed in twips that m_twips turns into pixels and wired to a handler that mostly passes
 * the platform and the lists to a free function. The constructor only builds widgets and focus
 * order; Form_Load applies the skin, centers the window, shows the splash and adds the file list's
 * column. Start Replacing hands StartReplacing a Run, through which the run drives the pointer, a
 * progress display and the results window, which is made on first use and shares m_resultTexts.
 * Closing this window quits the application.
 */
#include "Form1.h"

#include "AddFiles.h"
#include "AddSets.h"
#include "Conventions.h"
#include "ErrorReport.h"
#include "FileList.h"
#include "FileListView.h"
#include "FileSize.h"
#include "Form2.h"
#include "Form3.h"
#include "HomePage.h"
#include "Platform.h"
#include "ReplacementRun.h"
#include "RunProgress.h"
#include "SampleFiles.h"
#include "SetList.h"
#include "SetListBoxes.h"
#include "SetsFile.h"
#include "SkinFramework.h"
#include "Splash.h"
#include "Statements.h"
#include "WindowPointer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>

namespace
{

// Shown with the application title by the Help button.
const QString HelpText = QStringLiteral(
    "Be patient with bigger files. 1 replacement in an 100 MB file took 4 minutes on a 4.2 GHz "
    "computer.");

// Place name handed to Statements, built from this form's name and the handler's name.
QString location(const char* handler)
{
    return handlerLocation(QStringLiteral("Form1"), QLatin1String(handler));
}

void paintWhite(QWidget* widget)
{
    paintBackground(widget, Qt::white);
}

} // namespace

// Order matters here: every button must exist before setFocusOrder chains them and before the
// pointer watches the controls, and List1 and List2 must exist before SetListBoxes binds them to
// the set list. The add-set dialog is held as a member function object so PushButton4_Click can
// hand it to addSetsFromDialog; by default it runs Form2 modally over the shared dialog texts.
Form1::Form1(Platform& platform, QWidget* parent)
    : QWidget(parent), SkinFramework1(new SkinFramework), splash(new Splash(platform)),
      pointer(new WindowPointer(this)), m_platform(platform), m_twips(Twips::forScreen()),
      m_fileList(new FileList(this)), m_setList(new SetList(this)),
      m_setDialogTexts(std::make_unique<SetDialogTexts>())
{
    SkinFramework1->setParent(this);
    setFont(windowFont());
    makeFixedWindow(this, m_twips.size(8040, 7650));
    paintWhite(this);
    buildFileArea();
    buildSetsFrame();
    PushButton2 = addButton(this, QStringLiteral("Start Replacing"), {120, 7120, 7800, 405},
                            &Form1::PushButton2_Click);
    setFocusOrder();
    pointer->watchControls();
    m_setListBoxes = new SetListBoxes(*m_setList, List1, List2, this);
    showAddSetDialog = [this] {
        Form2 dialog(m_platform, *m_setDialogTexts);
        dialog.exec();
    };
}

// The splash is the only member made with new that this destructor deletes; the skin framework,
// file list and set list are given this window as parent.
Form1::~Form1()
{
    delete splash;
}

// Turns the twips rectangle into pixels and connects the click to a member handler of this window,
// whichever parent holds the button.
QPushButton* Form1::addButton(QWidget* parent, const QString& caption, QRect twips,
                              void (Form1::*handler)())
{
    auto* button = makePushButton(
        parent, caption, m_twips.rect(twips.x(), twips.y(), twips.width(), twips.height()));
    connect(button, &QPushButton::clicked, this, handler);
    return button;
}

void Form1::buildFileArea()
{
    ListView1 = new FileListView(this);
    ListView1->setGeometry(m_twips.rect(120, 120, 7800, 1575));
    ListView1->setFileList(m_fileList);
    // Dropped paths go straight to addDroppedPaths with the platform and the file list.
    connect(ListView1, &FileListView::filesDropped, this,
            [this](const QStringList& paths) { addDroppedPaths(paths, m_platform, *m_fileList); });
    ListView1->setToolTip(QStringLiteral(
        "Drag and drop files here. Double-click item to remove it. Move bar to right and out of "
        "window to reveal full names."));

    PushButton1 = addButton(this, QStringLiteral("Add Text File(s)"), {120, 1800, 3840, 405},
                            &Form1::PushButton1_Click);
    PushButton5 = addButton(this, QStringLiteral("Add All Text File(s) In Folder"),
                            {4080, 1800, 3840, 405}, &Form1::PushButton5_Click);
    PushButton3 = addButton(this, QStringLiteral("Clear List"), {120, 2320, 3840, 405},
                            &Form1::PushButton3_Click);
    PushButton11 = addButton(this, QStringLiteral("Load Sample/Example Files"),
                             {4080, 2325, 3840, 405}, &Form1::PushButton11_Click);
}

void Form1::buildSetsFrame()
{
    Frame1 = new QGroupBox(QStringLiteral("Find and Replace Sets"), this);
    Frame1->setGeometry(m_twips.rect(120, 2790, 7800, 4215));
    paintWhite(Frame1);

    Label1 = new QLabel(QStringLiteral(" Find what (exact case):"), Frame1);
    placeLabel(Label1, m_twips.rect(240, 300, 2175, 255));
    Label2 = new QLabel(QStringLiteral(" Replace with:"), Frame1);
    placeLabel(Label2, m_twips.rect(3990, 300, 1815, 255));
    paintWhite(Label1);
    paintWhite(Label2);

    List1 = new QListView(Frame1);
    List1->setGeometry(m_twips.rect(240, 555, 3570, 1860));
    List2 = new QListView(Frame1);
    List2->setGeometry(m_twips.rect(3990, 555, 3570, 1860));

    PushButton4 = addButton(Frame1, QStringLiteral("Add 1 Set"), {240, 2580, 3570, 405},
                            &Form1::PushButton4_Click);
    PushButton7 = addButton(Frame1, QStringLiteral("Load Sets From File"), {240, 3105, 3570, 405},
                            &Form1::PushButton7_Click);
    PushButton9 = addButton(Frame1, QStringLiteral("Clear All Sets"), {240, 3615, 3570, 405},
                            &Form1::PushButton9_Click);
    PushButton6 = addButton(Frame1, QStringLiteral("Delete Selected Set"), {3990, 2580, 3570, 405},
                            &Form1::PushButton6_Click);
    PushButton8 = addButton(Frame1, QStringLiteral("Save Sets To File"), {3990, 3105, 3570, 405},
                            &Form1::PushButton8_Click);
    PushButton10 = addButton(Frame1, QStringLiteral("Help"), {3990, 3615, 3570, 405},
                             &Form1::PushButton10_Click);
}

void Form1::setFocusOrder()
{
    // Tab goes through these widgets in list order, each setTabOrder call linking one pair, so 14
    // widgets take 13 calls.
    const QList<QWidget*> order = {ListView1,   List2,       List1,       PushButton4,  PushButton7,
                                   PushButton9, PushButton6, PushButton8, PushButton10, PushButton1,
                                   PushButton5, PushButton2, PushButton3, PushButton11};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void Form1::Form_Load()
{
    ApplySkin();
    CenterForm(this, m_platform.screenSize());
    pointer->setHandCursor(loadHandCursor(m_platform.applicationFolder()));
    ShowHomePageByChance(m_platform);
    splash->SplashShow();
    setWindowTitle(QStringLiteral("Tallowmere Software"));
    setWindowIcon(applicationIcon());
    addFileListColumn();
}

void Form1::ApplySkin()
{
    const QString path = m_platform.applicationFolder() + QStringLiteral("/x/o.cjs");
    const QFileInfo skinFile(path);
    // A missing or hidden skin file leaves the window with no skin; system colors are applied only
    // when the skin will be loaded.
    if (!skinFile.isFile() || skinFile.isHidden())
        return;
    ApplySystemColors(this);
    SkinFramework1->LoadSkin(path);
    SkinFramework1->SetOptions(SkinFramework1->Options() | SkinFramework::SkinLaterWindows);
    SkinFramework1->SetBooleanOption(SkinFramework::SkinBoxes, true);
    SkinFramework1->SetBooleanOption(SkinFramework::SkinFileDialogs, true);
    SkinFramework1->ApplyWindow(this);
}

void Form1::addFileListColumn()
{
    m_fileList->addColumn(QStringLiteral("File(s)"));
    // Header section 0 is the File(s) column just added; its width is 7000 twips in pixels, inside
    // the 7800-twip list.
    ListView1->header()->resizeSection(0, m_twips.toPixels(7000));
}

void Form1::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Hidden windows (the splash, the results) go with the main window.
    QCoreApplication::quit();
}

void Form1::PushButton1_Click()
{
    addChosenFiles(m_platform, *m_fileList);
}

// What a run does to the windows: this window's pointer, the results window (made on first
// use) and the swap between the two.
class Form1::Run : public RunWindows
{
public:
    // The start time is taken when the Run is made at the Start click, so the one-second wait
    // before progress appears counts from there.
    explicit Run(Form1& form) : m_form(form), m_started(form.m_platform.monotonicMilliseconds()) {}

    void setBusy(bool busy) override
    {
        if (busy)
            m_form.pointer->setBusy();
        else
            m_form.pointer->setDefault();
    }
    ResultsWindow& resultsWindow() override { return results(); }
    void clearResultRows() override { results().clearResultRows(); }
    // Writes the results window's field directly; no method of it is called.
    void setTotalTextboxes(qsizetype highest) override { results().mTotalTextboxes = highest; }
    void previewFirstResult() override { results().previewHolder(0); }
    void showResultsWindow() override { results().show(); }
    void hideMainWindow() override { m_form.hide(); }

    // The progress display appears once the run has taken more than a second, and is
    // brought up to date ten times a second: redrawing it for every small file would cost
    // more than the files.
    bool keepGoing(qsizetype done, qsizetype total, const QString& path) override
    {
        const qint64 now = m_form.m_platform.monotonicMilliseconds();
        if (!m_progress && now - m_started > 1000) {
            m_progress = std::make_unique<RunProgress>(&m_form);
            m_progress->show();
        }
        // With no progress display there is nothing to cancel, so the run goes on.
        if (!m_progress)
            return true;
        // m_shown starts at 0, so the first call after the display appears shows a file at once;
        // for a run started at 5,000 ms the display is made at 6,001 ms and shows then, skips a
        // call at 6,050 and shows again at 6,101.
        if (now - m_shown >= 100) {
            m_progress->showFile(done, total, path);
            m_shown = now;
        }
        return !m_progress->cancelled();
    }

    // Empties the shared result texts, the rows and the text holders, so the results window keeps
    // nothing of a cancelled run.
    void runCancelled() override
    {
        m_form.m_resultTexts.clear();
        results().clearResultRows();
        results().dropTextHolders();
    }

    RunProgress* progress() { return m_progress.get(); }

private:
    // Makes the results window on first use, given this window and the shared result texts; it is
    // stored in the form, so it outlives this Run and later runs reuse it.
    Form3& results()
    {
        if (!m_form.m_form3)
            m_form.m_form3 =
                std::make_unique<Form3>(m_form.m_platform, &m_form, m_form.m_resultTexts);
        return *m_form.m_form3;
    }

    Form1& m_form;
    const qint64 m_started;
    qint64 m_shown = 0;
    // Made only once a run passes one second, and destroyed with the Run.
    std::unique_ptr<RunProgress> m_progress;
};

void Form1::PushButton2_Click()
{
    // A second click while a run yields would empty the results under it.
    if (m_run)
        return;
    const RunRequest request{m_fileList->entries(), m_setList->sets(), m_setList->count(),
                             m_setList->count()};
    // The Run lives on this stack frame; m_run points to it only while StartReplacing runs, so
    // runProgress returns null before and after.
    Run windows(*this);
    m_run = &windows;
    StartReplacing(m_platform, request, m_resultTexts, windows, FileSize2);
    m_run = nullptr;
}

RunProgress* Form1::runProgress()
{
    // Null outside a run, and also during a run's first second, before the display is made.
    return m_run ? m_run->progress() : nullptr;
}

void Form1::PushButton3_Click()
{
    Statements s(m_platform, location("PushButton3_Click"));
    s.run(100, [&] { m_fileList->ClearFileList(); });
}

void Form1::PushButton4_Click()
{
    addSetsFromDialog(m_platform, *m_setList, *m_setDialogTexts, showAddSetDialog);
}

void Form1::PushButton5_Click()
{
    // The folder walk turns the pointer busy and back through this callback.
    addFolderFiles(m_platform, *m_fileList, [this](bool busy) {
        if (busy)
            pointer->setBusy();
        else
            pointer->setDefault();
    });
}

void Form1::PushButton6_Click()
{
    Statements s(m_platform, location("PushButton6_Click"));
    s.run(102, [&] { m_setList->removeSelected(); });
}

void Form1::PushButton7_Click()
{
    loadSetsFromChosenFiles(m_platform, *m_setList);
}

void Form1::PushButton8_Click()
{
    saveSetsToChosenFile(m_platform, *m_setList);
}

void Form1::PushButton9_Click()
{
    Statements s(m_platform, location("PushButton9_Click"));
    s.run(100, [&] { m_setList->clear(); });
}

void Form1::PushButton10_Click()
{
    Statements s(m_platform, location("PushButton10_Click"));
    s.run(100, [&] { m_platform.messageBox({HelpText, ApplicationTitle}); });
}

void Form1::PushButton11_Click()
{
    loadSampleFiles(m_platform, *m_fileList, *m_setList);
}
