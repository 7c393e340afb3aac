/*
 * Shows every change of a run in one window for review: a filter row, a list of files and changes
 * that ReviewDelegate draws from a ReviewModel over the results, a Context tab with the marked
 * change in its file and a Totals tab, a position line and buttons. The list's current row is the
 * marked change; each time it moves or its data changes, markedChanged updates the position line
 * and the context. Typing in the filter is applied 150 ms after the last key, and the place marked
 * before is kept when the filter still shows it. The totals are counted again 100 ms after the
 * model last changed, so a burst of changes makes one report. Space, Enter, F3 and Shift+F3 act on
 * the marked row, "Show in Preview" and "Save Results" go through the showInPreview and
 * saveResults callbacks, and the window's geometry is saved on every close and restored by open.
 */
#include "results/ReviewWindow.h"

#include "support/ApplicationTitle.h"

#include "platform/Platform.h"
#include "results/ResultsModel.h"
#include "results/ReviewModel.h"
#include "results/TextPreview.h"
#include "shell/Conventions.h"
#include "shell/WindowPointer.h"

#include <QAccessible>
#include <QAction>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>

namespace
{

// The window's geometry, kept as base64 text: written by rememberGeometry and read back by open.
const SettingKey GeometryKey = programSetting(QStringLiteral("ReviewWindowGeometry"));

// A file row: its path, bold, and its counts. A change row: its line's number, then the line
// with what it was struck through on red and what it is on green, as a word diff shows them;
// a change left out is greyed and says so.
class ReviewDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // A copy with the text cleared lets the style draw only the row's background, focus and
        // selection; all text is drawn by hand below, so it is not drawn twice.
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        QStyle* style = plain.widget ? plain.widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
        const bool selected = option.state & QStyle::State_Selected;
        const QColor text =
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        const QColor dim = option.palette.color(QPalette::Disabled, QPalette::Text);
        // Four pixels kept free at each side; area.left moves right as each piece is drawn.
        QRect area = option.rect.adjusted(4, 0, -4, 0);
        painter->save();
        // Long lines are cut at the row's edge and do not spill into the rows next to it.
        painter->setClipRect(option.rect);
        // Draws one piece at area.left and moves area.left past it, so the pieces of a line sit
        // one after another. The coloured background is left off on a selected row so the
        // selection colour shows.
        const auto draw = [&](const QString& piece, const QColor& colour, const QColor& behind,
                              bool struck, bool bold) {
            QFont font = option.font;
            font.setStrikeOut(struck);
            font.setBold(bold);
            painter->setFont(font);
            const int width = QFontMetrics(font).horizontalAdvance(piece);
            if (behind.isValid() && !selected)
                painter->fillRect(QRect(area.left(), area.top() + 1, width, area.height() - 2),
                                  behind);
            painter->setPen(colour);
            painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft, piece);
            area.setLeft(area.left() + width);
        };
        if (index.data(ReviewModel::IsFileRole).toBool()) {
            const QString counts = index.data(ReviewModel::CountsRole).toString();
            const QString shown = index.data(Qt::DisplayRole).toString();
            // The display text ends in four characters and then the counts; cutting both off
            // leaves the path. With a display text of 20 characters and counts of 9, the bold path
            // is the first 7.
            draw(shown.left(shown.size() - counts.size() - 4), text, {}, false, true);
            draw(QStringLiteral("  ") + counts, text, {}, false, false);
        } else {
            const bool leftOut = index.data(ReviewModel::LeftOutRole).toBool();
            const QColor ink = leftOut ? dim : text;
            // Line numbers right-aligned in a column of their own.
            const int numberWidth =
                QFontMetrics(option.font).horizontalAdvance(QStringLiteral("00000000: "));
            painter->setFont(option.font);
            painter->setPen(dim);
            painter->drawText(
                QRect(area.left(), area.top(), numberWidth, area.height()),
                Qt::AlignVCenter | Qt::AlignRight,
                QStringLiteral("%1: ").arg(index.data(ReviewModel::LineRole).toLongLong()));
            area.setLeft(area.left() + numberWidth);
            draw(index.data(ReviewModel::BeforeRole).toString(), ink, {}, false, false);
            // A change that stands has its old text struck through; a left-out one has its new
            // text struck through instead, and neither gets a colour behind it.
            draw(index.data(ReviewModel::OldRole).toString(), ink,
                 leftOut ? QColor() : QColor(220, 40, 40, 70), !leftOut, false);
            draw(index.data(ReviewModel::NewRole).toString(), ink,
                 leftOut ? QColor() : QColor(40, 180, 40, 80), leftOut, false);
            draw(index.data(ReviewModel::AfterRole).toString(), ink, {}, false, false);
            if (leftOut)
                draw(QStringLiteral("   (left out)"), dim, {}, false, false);
        }
        painter->restore();
    }
};

} // namespace

// buildFilterRow and buildButtons run before the layouts, since the layouts place the controls
// they make.
ReviewWindow::ReviewWindow(Platform& platform, ResultsModel& results, QWidget* parent)
    : QWidget(parent, Qt::Window), model(new ReviewModel(results, this)), m_platform(platform),
      m_results(results), m_filtering(new QTimer(this)), m_totalsDue(new QTimer(this))
{
    setWindowTitle(QStringLiteral("Review All Changes - Tallowmere Software"));
    setWindowIcon(applicationIcon());
    buildFilterRow();

    list = new QListView(this);
    list->setAccessibleName(QStringLiteral("Changes"));
    list->setModel(model);
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setItemDelegate(new ReviewDelegate(list));
    // The list's own handling of Space and Enter is stopped by eventFilter, which uses them to
    // leave out and to show.
    list->installEventFilter(this);
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ReviewWindow::markedChanged);

    context = new TextPreview(this);
    context->setAccessibleName(QStringLiteral("Context"));
    context->placesEveryChange = true;
    // The context asks the results for each change's description.
    context->describeChange = [this](const ChangeMap& changes, const ChangeSpan& span) {
        return m_results.changeDescription(changes, span);
    };
    totals = new QPlainTextEdit(this);
    totals->setReadOnly(true);
    totals->setAccessibleName(QStringLiteral("Totals"));
    tabs = new QTabWidget(this);
    tabs->addTab(context, QStringLiteral("Context"));
    tabs->addTab(totals, QStringLiteral("Totals"));
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(list);
    split->addWidget(tabs);
    // The list gets three parts of any extra height, the tabs one.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    // Its name is its text, which a screen reader reads each time it changes.
    positionLabel = new QLabel(this);
    buildButtons();

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(filterKind);
    filterRow->addWidget(filterBox, 1);
    filterRow->addWidget(leaveOutShownButton);
    filterRow->addWidget(takeBackShownButton);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(positionLabel, 1);
    buttonRow->addWidget(showButton);
    buttonRow->addWidget(saveButton);
    buttonRow->addWidget(closeButton);
    auto* column = new QVBoxLayout(this);
    column->addLayout(filterRow);
    column->addWidget(split, 1);
    column->addLayout(buttonRow);
    addKeys();
    // The house's buttons: their font, and the hand over them.
    for (QPushButton* button :
         {leaveOutShownButton, takeBackShownButton, showButton, saveButton, closeButton})
        button->setFont(buttonFont());
    pointer = new WindowPointer(this);
    pointer->setHandCursor(loadHandCursor(m_platform.applicationFolder()));
    pointer->watchControls();
    // The totals are counted again once the results stop changing for a moment.
    m_totalsDue->setSingleShot(true);
    // Every start restarts the wait, so only the last of many quick changes counts the totals
    // again.
    m_totalsDue->setInterval(100);
    connect(m_totalsDue, &QTimer::timeout, this,
            [this] { totals->setPlainText(m_results.totals().report()); });
    // After a reset (a new filter, or new results) the first change is marked; markRow falls back
    // to row 0, or to an empty position, when there is none.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_totalsDue->start();
        markRow(model->nextChangeRow(-1, 1));
    });
    // Results appended to the run change the totals too.
    connect(model, &QAbstractItemModel::rowsInserted, m_totalsDue, qOverload<>(&QTimer::start));
    // A new run's changes are shown whole: the filter of the run before does not stay in the
    // box, unapplied.
    connect(&m_results, &QAbstractItemModel::modelReset, filterBox, &QLineEdit::clear);
    // A change left out or taken back changes the counts in the position line and how the context
    // shows it.
    connect(model, &QAbstractItemModel::dataChanged, this, [this] {
        m_totalsDue->start();
        markedChanged();
    });
    nameControls({{filterKind, "filterKind"},
                  {filterBox, "filterBox"},
                  {leaveOutShownButton, "leaveOutShownButton"},
                  {takeBackShownButton, "takeBackShownButton"},
                  {list, "list"},
                  {tabs, "tabs"},
                  {context, "context"},
                  {totals, "totals"},
                  {positionLabel, "positionLabel"},
                  {showButton, "showButton"},
                  {saveButton, "saveButton"},
                  {closeButton, "closeButton"},
                  {model, "model"},
                  {pointer, "pointer"}});
}

void ReviewWindow::buildFilterRow()
{
    // Item 0 is the path filter and item 1 the text filter; applyFilter maps the index in this
    // order.
    filterKind = new QComboBox(this);
    filterKind->addItem(QStringLiteral("Files matching"));
    filterKind->addItem(QStringLiteral("Lines holding"));
    filterKind->setAccessibleName(QStringLiteral("Filter by"));
    filterBox = new QLineEdit(this);
    filterBox->setAccessibleName(QStringLiteral("Filter"));
    filterBox->setPlaceholderText(
        QStringLiteral("Patterns, divided by \";\" (*.h; build/), or a text"));
    filterBox->setClearButtonEnabled(true);
    // Typing waits 150 ms after the last key before filtering; a new filter kind is applied at
    // once.
    m_filtering->setSingleShot(true);
    m_filtering->setInterval(150);
    connect(m_filtering, &QTimer::timeout, this, &ReviewWindow::applyFilter);
    connect(filterBox, &QLineEdit::textChanged, m_filtering, qOverload<>(&QTimer::start));
    connect(filterKind, &QComboBox::currentIndexChanged, this, &ReviewWindow::applyFilter);
    leaveOutShownButton = new QPushButton(QStringLiteral("&Leave Out Shown"), this);
    takeBackShownButton = new QPushButton(QStringLiteral("&Take Back Shown"), this);
    connect(leaveOutShownButton, &QPushButton::clicked, this,
            [this] { model->setShownLeftOut(true); });
    connect(takeBackShownButton, &QPushButton::clicked, this,
            [this] { model->setShownLeftOut(false); });
    // Enter in the filter applies it at once, and goes to the list.
    connect(filterBox, &QLineEdit::returnPressed, this, [this] {
        // Stopping the wait keeps the filter from being applied a second time when it would have
        // run out.
        m_filtering->stop();
        applyFilter();
        list->setFocus();
    });
}

void ReviewWindow::buildButtons()
{
    showButton = new QPushButton(QStringLiteral("Show in &Preview"), this);
    saveButton = new QPushButton(QStringLiteral("&Save Results"), this);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    connect(showButton, &QPushButton::clicked, this, &ReviewWindow::showMarked);
    // saveResults may be unset; then the button does nothing.
    connect(saveButton, &QPushButton::clicked, this, [this] {
        if (saveResults)
            saveResults();
    });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}

void ReviewWindow::addKeys()
{
    const auto addKey = [this](QKeySequence key, const std::function<void()>& action) {
        auto* shortcut = new QAction(this);
        shortcut->setShortcut(key);
        // Window shortcuts work wherever the focus is in this window, the filter box included, so
        // F3 steps even while typing.
        shortcut->setShortcutContext(Qt::WindowShortcut);
        connect(shortcut, &QAction::triggered, this, action);
        addAction(shortcut);
    };
    addKey(QKeySequence(Qt::Key_F3), [this] { stepChange(1); });
    addKey(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { stepChange(-1); });
    // Closing goes through closeEvent, so Escape saves the geometry too.
    addKey(QKeySequence(Qt::Key_Escape), [this] { close(); });
    addKey(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        filterBox->setFocus();
        filterBox->selectAll();
    });
}

// Space and Enter on the list: leave out or take back, and show in the preview.
bool ReviewWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true uses the key up; every other key and object goes on to the usual handling.
    if (watched == list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space) {
            leaveOutOrTakeBack();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            showMarked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A file whose changes were too many to follow has none to leave out: the user is told why.
void ReviewWindow::leaveOutOrTakeBack()
{
    const int row = list->currentIndex().row();
    const QString whyNot = model->whyNotOneByOne(row);
    if (whyNot.isEmpty())
        model->toggle(row);
    else
        m_platform.messageBox({whyNot, ApplicationTitle});
}

void ReviewWindow::open()
{
    // A missing, empty or unreadable setting gives an empty array or a failed restore; either way
    // the window is sized 960 by 640 and centred.
    const QByteArray geometry =
        QByteArray::fromBase64(m_platform.readSetting(GeometryKey, QString()).toLatin1());
    if (geometry.isEmpty() || !restoreGeometry(geometry)) {
        resize(960, 640);
        centreWindow(this, m_platform.screenSize());
    }
    // Counted now, as the results may have changed while the window was hidden.
    totals->setPlainText(m_results.totals().report());
    // A window opened again keeps its marked change; only a list with none marked starts on the
    // first change.
    if (list->currentIndex().row() < 0)
        markRow(model->nextChangeRow(-1, 1));
    show();
    raise();
    activateWindow();
    list->setFocus();
    // Laid out now: the context can bring the change into view.
    markedChanged();
}

// A negative row means the first row, or, with an empty list, nothing marked: then markedChanged
// is called directly so the position line and context are emptied. Otherwise setting the current
// index fires currentChanged, which calls markedChanged.
void ReviewWindow::markRow(int row)
{
    if (row < 0)
        row = model->rowCount() > 0 ? 0 : -1;
    if (row < 0) {
        markedChanged();
        return;
    }
    list->setCurrentIndex(model->index(row));
    list->scrollTo(model->index(row), QAbstractItemView::PositionAtCenter);
}

void ReviewWindow::stepChange(int step)
{
    // Past the last change (or before the first) nextChangeRow gives -1 and the mark stays where
    // it is.
    const int row = model->nextChangeRow(list->currentIndex().row(), step);
    if (row >= 0)
        markRow(row);
    // Focus goes back to the list even when F3 was pressed in the filter box.
    list->setFocus();
}

void ReviewWindow::showMarked()
{
    // A file row has change -1; it is shown at the file's first change, number 0.
    const ReviewModel::Place place = model->placeOf(list->currentIndex().row());
    if (place.resultRow >= 0 && showInPreview)
        showInPreview(place.resultRow, std::max<qsizetype>(0, place.change));
}

// The position line, and the marked change in its context; a screen reader hears the new
// position.
void ReviewWindow::markedChanged()
{
    const int row = list->currentIndex().row();
    positionLabel->setText(model->position(row));
    // The label's name is its text, so the new text is announced as a name change.
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(positionLabel, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    const ReviewModel::Place place = model->placeOf(row);
    if (place.resultRow < 0) {
        context->clear();
        return;
    }
    // Equal data pointers mean the context already holds this file's text buffer, and replaceText
    // is called with it; any other buffer goes through setText. Only the addresses are compared,
    // not the text.
    if (context->text().bytes().constData() !=
        m_results.previewText(place.resultRow).bytes().constData())
        context->setText(m_results.previewText(place.resultRow),
                         m_results.changesOf(place.resultRow));
    else
        context->replaceText(m_results.previewText(place.resultRow),
                             m_results.changesOf(place.resultRow));
    // A file row brings the file's first change into view.
    context->showChange(std::max<qsizetype>(0, place.change));
}

void ReviewWindow::applyFilter()
{
    // The place is taken before the filter changes the rows. If change 5 of result row 12 was
    // marked and the new filter still shows it, it stays marked at its new row; if not, the first
    // change shown is marked.
    const ReviewModel::Place marked = model->placeOf(list->currentIndex().row());
    model->setFilter(filterKind->currentIndex() == 0 ? ReviewModel::Filter::Paths
                                                     : ReviewModel::Filter::Text,
                     filterBox->text());
    const int row = model->rowOf(marked);
    markRow(row >= 0 ? row : model->nextChangeRow(-1, 1));
}

void ReviewWindow::rememberGeometry()
{
    // Base64 keeps the binary geometry in a Latin-1 string setting.
    m_platform.writeSetting(GeometryKey, QString::fromLatin1(saveGeometry().toBase64()));
}

void ReviewWindow::closeEvent(QCloseEvent* event)
{
    // Every way of closing, the button, Escape or the title bar, passes here and saves the
    // geometry.
    rememberGeometry();
    QWidget::closeEvent(event);
}
