/*
 * Binds a SetList to two list views and keeps the views, the context-menu actions and the list's
 * selected index in step. Selection flows one way round: a click in either view goes through
 * selectFrom into SetList::setSelectedIndex. SetList's selectionChanged then comes back to
 * showSelection, which selects the same row in both views, and to showMarks, which refreshes the
 * actions' checks and enabling. The same action objects serve both views. markSelected tests a
 * changed copy of the set with patternProblem before SetList stores it. A delegate draws each
 * set's mark letters in boxes at the right of its row.
 */
#include "sets_ui/SetListBoxes.h"

#include "matching/PatternMatcher.h"
#include "platform/Platform.h"
#include "sets/SetList.h"
#include "sets/SpellingsTold.h"
#include "shell/Conventions.h"
#include "support/ApplicationTitle.h"

#include <QAction>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace
{

// Draws an item as usual, and a set's marks at its right end: their letters, each boxed, in
// the colour of the item's text.
class SetMarksDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        // MarksRole gives the letters of the set's marks; an unmarked set draws nothing more.
        const QString letters = index.data(SetColumn::MarksRole).toString();
        if (letters.isEmpty())
            return;
        // An item as wide as its text may reach past the list's right edge: the marks stay
        // where they can be seen.
        int right = option.rect.right();
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
            right = std::min(right, view->viewport()->rect().right());
        // The boxes are square, two pixels inside the row at top and bottom. A 20-pixel row gives
        // 16-pixel boxes and a 13-pixel bold letter; the letter is never smaller than 6 pixels.
        const int side = option.rect.height() - 4;
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        QFont font = painter->font();
        font.setPixelSize(std::max(6, side - 3));
        font.setBold(true);
        painter->setFont(font);
        QRect mark(right - side - 2, option.rect.top() + 2, side, side);
        for (qsizetype i = letters.size() - 1; i >= 0; --i) {
            // Each box is filled first so the item's own text underneath does not show through it.
            painter->fillRect(
                mark, option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
            painter->drawRect(mark.adjusted(0, 0, -1, -1));
            painter->drawText(mark, Qt::AlignCenter, letters.mid(i, 1));
            mark.translate(-(side + 2), 0);
        }
        painter->restore();
    }
};

} // namespace

SetListBoxes::SetListBoxes(Platform& platform, SetList& sets, QListView* findList,
                           QListView* replaceList, QObject* parent)
    : QObject(parent), m_sets(sets), m_findList(findList), m_replaceList(replaceList)
{
    // One checkable action per mark, disabled until a set is selected. The lambda keeps references
    // to the mark in SetMarks and to platform, so both must outlive these actions.
    for (const SetMark& mark : SetMarks) {
        auto* action = new QAction(QString::fromLatin1(mark.menuText), this);
        action->setCheckable(true);
        action->setEnabled(false);
        connect(action, &QAction::triggered, this,
                [this, &platform, &mark](bool on) { markSelected(platform, mark, on); });
        m_markActions.push_back(action);
    }
    auto* spellings = new QAction(QStringLiteral("Spellings..."), this);
    spellings->setEnabled(false);
    connect(spellings, &QAction::triggered, this,
            [this, &platform] { chooseSpellingKinds(platform, m_sets, m_sets.selectedIndex()); });
    m_markActions.push_back(spellings);
    m_findList->setModel(m_sets.findColumn());
    m_replaceList->setModel(m_sets.replaceColumn());
    // The models are set before prepare because setModel gives each view a new selection model,
    // and prepare connects to that one.
    prepare(m_findList);
    prepare(m_replaceList);
    // Each selection change reaches both slots: showSelection moves the views and showMarks
    // updates the menu.
    connect(&m_sets, &SetList::selectionChanged, this, &SetListBoxes::showSelection);
    connect(&m_sets, &SetList::selectionChanged, this, &SetListBoxes::showMarks);
    connect(&m_sets, &SetList::marksChanged, this, &SetListBoxes::showMarks);
}

// A mark that would make the set's regular expression unusable is refused, and the user told
// why in the library's words.
void SetListBoxes::markSelected(Platform& platform, const SetMark& mark, bool on)
{
    const qsizetype selected = m_sets.selectedIndex();
    if (selected < 0)
        return;
    // The change is tried on a copy first, so a refused mark never reaches the list.
    FindReplaceSet marked = m_sets.at(selected);
    marked.*(mark.flag) = on;
    if (const std::optional<QString> problem = patternProblem(marked)) {
        platform.messageBox({QStringLiteral("Set %1 cannot be marked \"%2\": its regular "
                                            "expression \"%3\" cannot be used (%4).")
                                 .arg(selected + 1)
                                 .arg(QString::fromLatin1(mark.menuText), marked.find, *problem),
                             ApplicationTitle});
        // The action toggled its own check when clicked; showMarks puts it back to the stored
        // state.
        showMarks();
        return;
    }
    m_sets.setMark(selected, mark, on);
}

void SetListBoxes::showMarks()
{
    const qsizetype selected = m_sets.selectedIndex();
    // Covers the mark actions only. The Spellings action, last in m_markActions, has no flag and
    // is enabled separately below.
    for (size_t i = 0; i < SetMarks.size(); ++i) {
        m_markActions[i]->setEnabled(selected >= 0);
        m_markActions[i]->setChecked(selected >= 0 && m_sets.at(selected).*(SetMarks[i].flag));
    }
    m_markActions.back()->setEnabled(selected >= 0);
}

void SetListBoxes::prepare(QListView* list)
{
    // A set is one row, selected in both views together, so only one row may be selected at a
    // time.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setUniformItemSizes(true);
    // The view is the delegate's parent, so it owns the delegate.
    list->setItemDelegate(new SetMarksDelegate(list));
    // The same action objects go into both views, so their checks read the same in either menu.
    for (QAction* action : m_markActions)
        list->addAction(action);
    list->installEventFilter(this);
    // A right click shows the view's actions as its menu, and openMenuFromKeyboard lets the Menu
    // key and Shift+F10 do the same at the current item.
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    openMenuFromKeyboard(list);
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, list] { selectFrom(list); });
}

// Coming into a list from the keyboard selects a set (the one with the focus frame, or the
// first), so that the marks and "Delete Selected Set" can be reached with no mouse,
// and Down has somewhere to go from when there is one set.
bool SetListBoxes::eventFilter(QObject* watched, QEvent* event)
{
    // Acts only when nothing is selected yet and there is a set to select. Mouse focus is left
    // alone, since the click makes its own selection.
    if (event->type() == QEvent::FocusIn && m_sets.selectedIndex() < 0 && m_sets.count() > 0) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
            reason == Qt::ShortcutFocusReason) {
            const QModelIndex current = static_cast<QListView*>(watched)->currentIndex();
            // Uses the view's current row when it has one, otherwise the first set.
            m_sets.setSelectedIndex(current.isValid() ? current.row() : 0);
        }
    }
    return QObject::eventFilter(watched, event);
}

void SetListBoxes::selectFrom(QListView* list)
{
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    // An empty selection, as after clearSelection, gives -1, meaning no set is selected.
    m_sets.setSelectedIndex(selected.isEmpty() ? -1 : selected.first().row());
}

void SetListBoxes::showSelection(qsizetype index)
{
    for (QListView* list : {m_findList, m_replaceList}) {
        QItemSelectionModel* selection = list->selectionModel();
        const QModelIndex item = list->model()->index(int(index), 0);
        // An index of -1, or one past the end, clears both the selection and the current item.
        if (!item.isValid()) {
            selection->clearSelection();
            selection->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
            continue;
        }
        // A view already showing this row, such as the one just clicked, is left alone: no new
        // selection signal and no scrolling.
        if (selection->currentIndex() == item && selection->isSelected(item))
            continue;
        // ClearAndSelect makes the row both current and the only selected one; scrollTo then moves
        // only as far as needed.
        selection->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
        list->scrollTo(item);
    }
}
