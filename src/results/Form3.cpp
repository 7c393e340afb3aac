/*
 * Builds the results window: a single-column list of processed files with a read-only preview of
 * the selected file's text, plus "< Back" and "Save Results" buttons. Geometry is given in twips
 * and converted to pixels by m_twips. Each list row number is also the index of its text holder in
 * m_holders, so rows and holders must be filled in the same order through addResultRow and
 * createTextHolder/setTextHolder. Button handlers run each step through Statements, tagged with
 * the handler's location. Closing the window ends the application.
 */
#include "Form3.h"

#include "Conventions.h"
#include "ErrorReport.h"
#include "FileList.h"
#include "Platform.h"
#include "SaveResults.h"
#include "Statements.h"
#include "TextPreview.h"
#include "WindowPointer.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeView>

namespace
{

// Pairs the form's name with a handler's name so that Statements can say where a step ran.
QString location(const char* handler)
{
    return handlerLocation(QStringLiteral("Form3"), QLatin1String(handler));
}

} // namespace

// m_holders starts with one empty holder, holder 0, which dropTextHolders and the "< Back" handler
// also return to.
Form3::Form3(Platform& platform, QWidget* mainWindow, ResultTexts& resultTexts)
    : pointer(new WindowPointer(this)), m_platform(platform), m_mainWindow(mainWindow),
      m_resultTexts(resultTexts), m_twips(Twips::forScreen()), m_rows(new FileList(this)),
      m_holders(1)
{
    setFont(windowFont());
    makeFixedWindow(this, m_twips.size(8040, 5490));

    ListView1 = new QTreeView(this);
    ListView1->setGeometry(m_twips.rect(120, 120, 7800, 1815));
    ListView1->setModel(m_rows);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->header()->setSectionsClickable(false);
    ListView1->header()->setStretchLastSection(false);
    // The filter lets eventFilter catch key releases in the list, which clicked does not report.
    ListView1->installEventFilter(this);
    connect(ListView1, &QTreeView::clicked, this, &Form3::showSelectedResult);

    // Read-only: its content is never saved, and it shows texts of any size.
    Text2 = new TextPreview(this);
    Text2->setGeometry(m_twips.rect(120, 2025, 7800, 2820));

    PushButton8 =
        makePushButton(this, QStringLiteral("< Back"), m_twips.rect(120, 4965, 3720, 405));
    PushButton6 =
        makePushButton(this, QStringLiteral("Save Results"), m_twips.rect(3960, 4965, 3960, 405));
    connect(PushButton6, &QPushButton::clicked, this, &Form3::PushButton6_Click);
    connect(PushButton8, &QPushButton::clicked, this, &Form3::PushButton8_Click);
    pointer->watchControls();
    // Runs last, because it needs the list, the model and the pointer built above.
    Form_Load();
}

void Form3::Form_Load()
{
    ApplySystemColors(this);
    CenterForm(this, m_platform.screenSize());
    setWindowTitle(QStringLiteral("Tallowmere Software"));
    setWindowIcon(applicationIcon());
    pointer->setHandCursor(loadHandCursor(m_platform.applicationFolder()));
    m_rows->addColumn(QStringLiteral("Preview"));
    // 7400 twips keeps the column inside the 7800-twip list.
    ListView1->header()->resizeSection(0, m_twips.toPixels(7400));
}

void Form3::clearResultRows()
{
    m_rows->ClearFileList();
}

void Form3::addResultRow(const QString& path, bool binary)
{
    // The new entry is the last row, so its index is count() - 1 when the note is set.
    m_rows->AppendFileEntry(path);
    if (binary)
        m_rows->setNote(m_rows->count() - 1, QStringLiteral("  (binary file, left alone)"));
}

// Only ever grows: with 1 holder, holder 3 resizes the list to 4, adding empty holders 1 and 2.
void Form3::createTextHolder(qsizetype holder)
{
    if (holder >= m_holders.size())
        m_holders.resize(holder + 1);
}

void Form3::setTextHolder(qsizetype holder, const EncodedText& text)
{
    // No bounds check here: `holder` must already exist through createTextHolder.
    m_holders[holder] = text;
}

void Form3::dropTextHolders()
{
    m_holders = QList<EncodedText>(1);
    mTotalTextboxes = -1;
    Text2->clear();
}

void Form3::previewHolder(qsizetype holder)
{
    // value() returns an empty EncodedText for an index with no holder, so such a row previews as
    // empty.
    Text2->setText(m_holders.value(holder));
}

// A row click or a key released in the list: nothing selected, nothing shown.
void Form3::showSelectedResult()
{
    const QModelIndexList rows = ListView1->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    pointer->setBusy();
    // The selected row number is used directly as the holder index.
    previewHolder(rows.first().row());
    pointer->setDefault();
}

bool Form3::eventFilter(QObject* watched, QEvent* event)
{
    // Arrow keys change the selection without a click, so a release refreshes the preview; the
    // event still goes on to the list.
    if (watched == ListView1 && event->type() == QEvent::KeyRelease)
        showSelectedResult();
    return QWidget::eventFilter(watched, event);
}

void Form3::PushButton6_Click()
{
    Statements s(m_platform, location("PushButton6_Click"));
    for (FileResult& result : m_resultTexts)
        s.run(108, [&] { saveResult(result); });
    s.run(112, [&] { m_platform.messageBox({QStringLiteral("Done."), ApplicationTitle}); });
}

void Form3::PushButton8_Click()
{
    Statements s(m_platform, location("PushButton8_Click"));
    s.run(102, [&] {
        // Empties holders 0 to mTotalTextboxes, never past the list's end; with mTotalTextboxes at
        // -1 nothing is emptied.
        for (qsizetype i = 0; i <= mTotalTextboxes && i < m_holders.size(); ++i)
            m_holders[i] = EncodedText();
    });
    // After emptying, only holder 0 is kept, as at construction.
    s.run(108, [&] { m_holders.resize(1); });
    // The main window is shown before this one is hidden.
    s.run(112, [&] { m_mainWindow->show(); });
    s.run(114, [&] { hide(); });
}

// Closing the results window ends the program; the main window is not shown again.
void Form3::closeEvent(QCloseEvent* event)
{
    m_holders.fill(EncodedText());
    Text2->clear();
    // Lets pending events run after the holders and preview are emptied, before quitting.
    m_platform.processEvents();
    m_platform.processEvents();
    QWidget::closeEvent(event);
    QCoreApplication::quit();
}
