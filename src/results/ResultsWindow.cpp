#include "results/ResultsWindow.h"

#include "platform/Platform.h"
#include "results/ResultsModel.h"
#include "results/ReviewWindow.h"
#include "results/TextPreview.h"
#include "run/ResultSaving.h"
#include "shell/Conventions.h"
#include "shell/WindowPointer.h"
#include "support/ApplicationTitle.h"
#include "support/Counted.h"
#include "support/ErrorTrap.h"
#include "support/Failure.h"
#include "support/FailureGroups.h"
#include "support/Paths.h"

#include <QAccessible>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>

ResultsWindow::ResultsWindow(Platform& platform, QWidget* mainWindow, ResultsModel& results)
    : pointer(new WindowPointer(this)), m_platform(platform), m_mainWindow(mainWindow),
      m_results(results), m_twips(Twips::forScreen())
{
    setFont(windowFont());
    makeFixedWindow(this, m_twips.size(8040, 5490));

    resultList = new QTreeView(this);
    // Its header reads "Preview", as the pane below is named: a screen reader hears what it
    // holds.
    resultList->setAccessibleName(QStringLiteral("Files"));
    resultList->setGeometry(m_twips.rect(120, 120, 7800, 1815));
    resultList->setModel(&m_results);
    resultList->setRootIsDecorated(false);
    resultList->setUniformRowHeights(true);
    resultList->setSelectionMode(QAbstractItemView::SingleSelection);
    resultList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultList->header()->setSectionsClickable(false);
    resultList->header()->setStretchLastSection(false);
    // However the highlight moves (click, keys, a drag across rows, a right-click), the
    // preview follows it.
    connect(resultList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ResultsWindow::showSelectedResult);
    addListActions();

    // Read-only: its content is never saved, and it shows texts of any size.
    preview = new TextPreview(this);
    preview->setAccessibleName(QStringLiteral("Preview"));
    preview->setGeometry(m_twips.rect(120, 2025, 7800, 2820));
    preview->describeChange = [this](const ChangeMap& changes, const ChangeSpan& span) {
        return m_results.changeDescription(changes, span);
    };
    // F3 and Shift+F3 go through the changes of the file shown, wherever the focus is, and
    // put the focus in the preview, where Space leaves the marked change out or takes it back.
    const auto addChangeKey = [this](const QString& text, QKeySequence key,
                                     bool (TextPreview::*show)()) {
        auto* action = new QAction(text, this);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, preview, [this, show] {
            if ((preview->*show)())
                preview->setFocus();
        });
        addAction(action);
        preview->addAction(action);
    };
    connect(preview, &TextPreview::changeToggled, this, &ResultsWindow::toggleChange);
    addChangeKey(QStringLiteral("Next Change"), QKeySequence(Qt::Key_F3),
                 &TextPreview::showNextChange);
    addChangeKey(QStringLiteral("Previous Change"), QKeySequence(Qt::SHIFT | Qt::Key_F3),
                 &TextPreview::showPreviousChange);
    preview->passedEnd = [this](int step) { return stepToFile(step); };
    addPreviewMenu();
    addReviewAction();

    backButton = makePushButton(this, QStringLiteral("< Back"), m_twips.rect(120, 4965, 3720, 405));
    saveButton =
        makePushButton(this, QStringLiteral("Save Results"), m_twips.rect(3960, 4965, 3960, 405));
    connect(saveButton, &QPushButton::clicked, this, &ResultsWindow::saveResults);
    connect(backButton, &QPushButton::clicked, this, &ResultsWindow::goBack);
    pointer->watchControls();
    prepare();
    nameControls({{resultList, "resultList"},
                  {preview, "preview"},
                  {backButton, "backButton"},
                  {saveButton, "saveButton"},
                  {tickAllAction, "tickAllAction"},
                  {untickAllAction, "untickAllAction"},
                  {changedOnlyAction, "changedOnlyAction"},
                  {leaveOutChangeAction, "leaveOutChangeAction"},
                  {reviewAction, "reviewAction"},
                  {pointer, "pointer"}});
}

void ResultsWindow::prepare()
{
    applySystemColours(this);
    centreWindow(this, m_platform.screenSize());
    setWindowTitle(QStringLiteral("Tallowmere Software"));
    setWindowIcon(applicationIcon());
    pointer->setHandCursor(loadHandCursor(m_platform.applicationFolder()));
    resultList->header()->resizeSection(0, m_twips.toPixels(7400));
}

void ResultsWindow::previewFirstResult()
{
    m_shownRow = -1;
    previewFirstShownRow();
}

// The preview shows a row the list shows: the first, when the one it showed is hidden.
void ResultsWindow::previewFirstShownRow()
{
    if (m_shownRow >= 0 && m_shownRow < m_results.count() &&
        !resultList->isRowHidden(int(m_shownRow), {}))
        return;
    m_shownRow = -1;
    for (qsizetype row = 0; row < m_results.count() && m_shownRow < 0; ++row) {
        if (!resultList->isRowHidden(int(row), {}))
            m_shownRow = row;
    }
    preview->setText(m_results.previewText(m_shownRow), m_results.changesOf(m_shownRow));
}

void ResultsWindow::addListActions()
{
    const auto addAction = [this](const QString& text) {
        auto* action = new QAction(text, resultList);
        resultList->addAction(action);
        return action;
    };
    tickAllAction = addAction(QStringLiteral("Tick All"));
    untickAllAction = addAction(QStringLiteral("Untick All"));
    changedOnlyAction = addAction(QStringLiteral("Changed Files Only"));
    changedOnlyAction->setCheckable(true);
    resultList->setContextMenuPolicy(Qt::ActionsContextMenu);
    openMenuFromKeyboard(resultList);
    connect(tickAllAction, &QAction::triggered, this, [this] { m_results.chooseAll(true); });
    connect(untickAllAction, &QAction::triggered, this, [this] { m_results.chooseAll(false); });
    connect(changedOnlyAction, &QAction::toggled, this, [this] {
        showRows(0, int(m_results.count()) - 1);
        previewFirstShownRow();
    });
    connect(&m_results, &ResultsModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                if (first == last && roles.contains(Qt::CheckStateRole))
                    tellTickChanged(first.row());
                // A file whose every change is now left out is one the run left as it was.
                if (roles.isEmpty())
                    showRows(first.row(), last.row());
                // Left out here or in the review: the preview shows it.
                if (roles.isEmpty() && m_shownRow >= first.row() && m_shownRow <= last.row())
                    preview->replaceText(m_results.previewText(m_shownRow),
                                         m_results.changesOf(m_shownRow));
            });
    connect(&m_results, &ResultsModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { showRows(first, last); });
}

// The preview's context menu: the two change keys above, and leaving the marked change out
// with Space (only in the preview: the buttons keep theirs).
void ResultsWindow::addPreviewMenu()
{
    leaveOutChangeAction = new QAction(QStringLiteral("Leave Out This Change"), preview);
    leaveOutChangeAction->setShortcut(QKeySequence(Qt::Key_Space));
    leaveOutChangeAction->setShortcutContext(Qt::WidgetShortcut);
    leaveOutChangeAction->setCheckable(true);
    preview->addAction(leaveOutChangeAction);
    connect(preview, &TextPreview::menuAboutToOpen, this, [this] {
        const qsizetype change = preview->currentChange();
        leaveOutChangeAction->setEnabled(change >= 0);
        leaveOutChangeAction->setChecked(change >= 0 &&
                                         preview->changes()->spans[size_t(change)].leftOut);
    });
    connect(leaveOutChangeAction, &QAction::triggered, this, [this] {
        if (preview->currentChange() >= 0)
            toggleChange(preview->currentChange());
    });
    openMenuFromKeyboard(preview, [this] {
        const std::optional<QRect> change = preview->changeRect(preview->currentChange());
        const QPoint at = change ? change->center() : preview->viewport()->rect().center();
        return preview->viewport()->mapTo(preview, at);
    });
}

// Ctrl+R anywhere in the window, and in both context menus.
void ResultsWindow::addReviewAction()
{
    reviewAction = new QAction(QStringLiteral("Review All Changes..."), this);
    reviewAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    reviewAction->setShortcutContext(Qt::WindowShortcut);
    addAction(reviewAction);
    resultList->addAction(reviewAction);
    preview->addAction(reviewAction);
    connect(reviewAction, &QAction::triggered, this, &ResultsWindow::openReview);
}

void ResultsWindow::openReview()
{
    if (!m_review) {
        m_review = new ReviewWindow(m_platform, m_results, this);
        m_review->showInPreview = [this](qsizetype row, qsizetype change) {
            showChangeOf(row, change);
        };
        m_review->saveResults = [this] { saveResults(); };
    }
    m_review->open();
}

// F3 past a file's last change goes to the next shown file with changes, its first change;
// Shift+F3 before the first, to the previous one's last. Past the last file, round to the
// first. False when no other file has changes: the preview goes round in its own.
bool ResultsWindow::stepToFile(int step)
{
    const qsizetype rows = m_results.count();
    for (qsizetype offset = 1; offset < rows; ++offset) {
        const qsizetype row = ((m_shownRow + step * offset) % rows + rows) % rows;
        const std::shared_ptr<const ChangeMap> changes = m_results.changesOf(row);
        if (resultList->isRowHidden(int(row), {}) || !changes || changes->spans.empty())
            continue;
        showChangeOf(row, step > 0 ? 0 : -1);
        return true;
    }
    return false;
}

// The row selected and previewed, and its change marked in view, with the focus there.
void ResultsWindow::showChangeOf(qsizetype row, qsizetype change)
{
    if (row < 0 || row >= m_results.count())
        return;
    if (resultList->isRowHidden(int(row), {})) {
        // Hidden by "Changed Files Only" (every change left out): shown without selecting.
        resultList->clearSelection();
        m_shownRow = row;
        preview->setText(m_results.previewText(row), m_results.changesOf(row));
    } else if (row != m_shownRow) {
        resultList->setCurrentIndex(m_results.index(int(row)));
    }
    preview->showChange(change);
    if (!isVisible())
        return;
    raise();
    activateWindow();
    preview->setFocus();
}

QAccessibleInterface* ResultsWindow::accessibleRow(int row) const
{
    if (resultList->isRowHidden(row, {}))
        return nullptr;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(resultList);
    QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
    if (!table)
        return nullptr;
    int shownRow = 0; // the list counts the rows it shows
    for (int above = 0; above < row; ++above)
        shownRow += resultList->isRowHidden(above, {}) ? 0 : 1;
    return table->cellAt(shownRow, 0);
}

// A screen reader hears a row ticked or unticked (Space, a click) as it hears a check box's
// change: the views tell of changed data, not of a changed state.
void ResultsWindow::tellTickChanged(int row)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* cell = accessibleRow(row);
    if (!cell)
        return;
    QAccessible::State checked;
    checked.checked = true;
    QAccessibleStateChangeEvent changed(cell, checked);
    QAccessible::updateAccessibility(&changed);
    QAccessibleEvent described(cell, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
}

void ResultsWindow::showRows(int first, int last)
{
    const bool changedOnly = changedOnlyAction->isChecked();
    for (int row = first; row <= last; ++row)
        resultList->setRowHidden(row, {}, changedOnly && m_results.leftAsItWas(row));
}

void ResultsWindow::toggleChange(qsizetype change)
{
    if (m_shownRow < 0 || m_shownRow >= m_results.count())
        return;
    m_results.toggleChange(m_shownRow, change);
}

// Nothing selected, nothing shown.
void ResultsWindow::showSelectedResult()
{
    const QModelIndexList rows = resultList->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    pointer->setBusy();
    m_shownRow = rows.first().row();
    preview->setText(m_results.previewText(m_shownRow), m_results.changesOf(m_shownRow));
    pointer->setDefault();
}

void ResultsWindow::saveResults()
{
    using Site = ErrorSites::SaveResults;
    ErrorTrap trap(m_platform, Site::site);
    std::optional<QList<ResultsModel::RowToSave>> rows;
    trap.run(Site::ChooseResults, [&] { rows = confirmedRows(m_results.rowsToSave()); });
    if (!rows)
        return; // cancelled: nothing is saved, and nothing said
    saveRows(*rows, trap);
    trap.run(Site::SayDone, [&] { sayDone(); });
}

// Changes the run could not follow one by one were never shown: their files are saved only
// when the user, told how many there are, says so; Cancel (or Escape) saves nothing at all.
std::optional<QList<ResultsModel::RowToSave>>
ResultsWindow::confirmedRows(const QList<ResultsModel::RowToSave>& rows)
{
    QStringList unshown;
    for (const ResultsModel::RowToSave& row : rows) {
        if (m_results.changesNotShown(row.row) && !m_results.leftAsItWas(row.row))
            unshown << displayPath(m_results.at(row.row).path) + QStringLiteral(" (") +
                           counted(changeCount(m_results.at(row.row)), "1 change", "changes") +
                           u')';
    }
    if (unshown.isEmpty())
        return rows;
    constexpr qsizetype NamedFiles = 10;
    QString text = (unshown.size() == 1
                        ? QStringLiteral("This file has more changes than can be shown one by one; "
                                         "they were counted, not highlighted:")
                        : QStringLiteral("These %1 files have more changes than can be shown one "
                                         "by one; they were counted, not highlighted:")
                              .arg(grouped(unshown.size()))) +
                   QStringLiteral("\n\n") +
                   unshown.first(std::min(unshown.size(), NamedFiles)).join(u'\n');
    if (unshown.size() > NamedFiles)
        text += QStringLiteral("\n... and %1 more").arg(grouped(unshown.size() - NamedFiles));
    text += QStringLiteral("\n\nSave them too? (No saves only the other files; Cancel saves "
                           "nothing.)");
    const MessageAnswer answer =
        m_platform.messageBox({text, ApplicationTitle, MessageButtons::YesNoCancel});
    if (answer == MessageAnswer::Cancel)
        return std::nullopt;
    if (answer == MessageAnswer::Yes)
        return rows;
    QList<ResultsModel::RowToSave> shown;
    for (const ResultsModel::RowToSave& row : rows) {
        if (!m_results.changesNotShown(row.row) || m_results.leftAsItWas(row.row))
            shown << row;
    }
    return shown;
}

// Each file is told of, in row order, once its group is on the disk; a saved file's bytes
// become the reference of its rows, so that saving again works. Where no backup can be kept
// at all, nothing is written, and that is told once.
void ResultsWindow::saveRows(const QList<ResultsModel::RowToSave>& rows, ErrorTrap& trap)
{
    using Site = ErrorSites::SaveResults;
    ResultSaving saving(historyLimits(programSettings(m_platform)));
    for (const QString& problem : saving.limitProblems())
        trap.report(Site::SaveEachResult, problem);
    if (const std::optional<QString> refused = saving.begin()) {
        trap.report(Site::SaveEachResult, *refused);
        return;
    }
    // Told once per reason at the end, not in a box per file.
    FailureGroups failures;
    for (const ResultsModel::RowToSave& row : rows) {
        saving.save(m_results.toSave(row.row),
                    [&, row](const FileResult& result, const ResultSaving::Outcome& outcome) {
                        if (!outcome.failed)
                            m_results.markSaved(row.sameFile, outcome.holds);
                        else if (!outcome.failure.isEmpty())
                            failures.add(Site::site.location(), Site::SaveEachResult, result.path,
                                         outcome.failure);
                    });
    }
    saving.finish();
    for (const FailureGroups::Told& told : failures.told())
        trap.report(told.statement, told.description);
}

void ResultsWindow::sayDone()
{
    m_platform.messageBox({QStringLiteral("Done."), ApplicationTitle});
}

// The results stay until the next run replaces them.
void ResultsWindow::goBack()
{
    using Site = ErrorSites::GoBack;
    ErrorTrap trap(m_platform, Site::site);
    trap.run(Site::ShowMainWindow, [&] { m_mainWindow->show(); });
    trap.run(Site::HideResultsWindow, [&] {
        if (m_review)
            m_review->hide();
        hide();
    });
}

// Closing the results window ends the program; the main window is not shown again.
void ResultsWindow::closeEvent(QCloseEvent* event)
{
    preview->clear();
    m_results.clear();
    m_platform.processEvents();
    m_platform.processEvents();
    QWidget::closeEvent(event);
    QCoreApplication::quit();
}
