/*
 * Ties two list views to a SetList's columns and keeps their selections in step through SetList. A
 * view's selection goes into setSelectedIndex, and selectionChanged comes back to showSelection,
 * which updates both views.
 */
#include "sets/SetListBoxes.h"

#include "sets/SetList.h"

#include <QItemSelectionModel>
#include <QListView>

SetListBoxes::SetListBoxes(SetList& sets, QListView* findList, QListView* replaceList,
                           QObject* parent)
    : QObject(parent), m_sets(sets), m_findList(findList), m_replaceList(replaceList)
{
    m_findList->setModel(m_sets.findColumn());
    m_replaceList->setModel(m_sets.replaceColumn());
    // This must follow setModel, since the selection model it connects to belongs to the model
    // just set.
    prepare(m_findList);
    prepare(m_replaceList);
    connect(&m_sets, &SetList::selectionChanged, this, &SetListBoxes::showSelection);
}

void SetListBoxes::prepare(QListView* list)
{
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setUniformItemSizes(true);
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, list] { selectFrom(list); });
}

void SetListBoxes::selectFrom(QListView* list)
{
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    // The selections of both views feed back here, and setSelectedIndex ignores an index that is
    // already selected, which ends the loop.
    m_sets.setSelectedIndex(selected.isEmpty() ? -1 : selected.first().row());
}

void SetListBoxes::showSelection(qsizetype index)
{
    for (QListView* list : {m_findList, m_replaceList}) {
        QItemSelectionModel* selection = list->selectionModel();
        const QModelIndex item = list->model()->index(int(index), 0);
        if (!item.isValid()) {
            selection->clearSelection();
            selection->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
            continue;
        }
        // A view that already shows the item as current and selected is left alone, so it neither
        // re-selects nor scrolls.
        if (selection->currentIndex() == item && selection->isSelected(item))
            continue;
        selection->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
        list->scrollTo(item);
    }
}
