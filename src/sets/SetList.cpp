/*
 * Holds the find-and-replace sets and shows them as two list models, one per side, that read
 * straight from SetList's storage. Every change goes through SetList, which brackets it with begin
 * and end calls on the find column and then the replace column, so both views always see the same
 * row count. A mark change is reported as dataChanged on both columns, for the roles that depend
 * on marks, and then as marksChanged. A selection change is reported as selectionChanged.
 */
#include "sets/SetList.h"

#include "sets/SpellingsTold.h"

SetColumn::SetColumn(const SetList& sets, Side side, QObject* parent)
    : QAbstractListModel(parent), m_sets(sets), m_side(side)
{
}

int SetColumn::rowCount(const QModelIndex& parent) const
{
    // It is a flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_sets.count());
}

// What a screen reader says of a set, the same in either list: both of its texts, and its
// marks.
QString SetColumn::spokenText(const FindReplaceSet& set) const
{
    // For example, find "colour" with an empty replace, whole words and keep case is spoken as
    // "colour, replaced by nothing, whole words, keep case".
    const QString replace = set.replace.isEmpty() ? QStringLiteral("nothing") : set.replace;
    QString text = set.find + QStringLiteral(", replaced by ") + replace;
    const QString marks = spokenMarks(set);
    if (!marks.isEmpty())
        text += QStringLiteral(", ") + marks;
    return text;
}

namespace
{

// Rich text, so that a find text such as "<b>" shows as typed, each line whole.
QVariant toolTipOf(const FindReplaceSet& set)
{
    const QStringList lines = spellingsTold(set);
    // A set with nothing to tell gets no tooltip at all.
    if (lines.isEmpty())
        return {};
    QStringList escaped;
    for (const QString& line : lines)
        escaped << line.toHtmlEscaped();
    return QStringLiteral("<p style='white-space:pre'>") + escaped.join(QStringLiteral("<br>")) +
           QStringLiteral("</p>");
}

} // namespace

QVariant SetColumn::data(const QModelIndex& index, int role) const
{
    // Rows outside the list, including stale indexes, give an empty value.
    if (index.row() < 0 || index.row() >= m_sets.count())
        return {};
    const FindReplaceSet& set = m_sets.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return m_side == Side::Find ? set.find : set.replace;
    case WholeWordsRole:
        return set.wholeWords;
    case MarksRole:
        return markLetters(set);
    case Qt::AccessibleTextRole:
        return spokenText(set);
    case Qt::AccessibleDescriptionRole:
        return spokenMarks(set);
    case Qt::ToolTipRole:
        return toolTipOf(set);
    default:
        return {};
    }
}

SetList::SetList(QObject* parent)
    : QObject(parent), m_findColumn(*this, SetColumn::Side::Find, this),
      m_replaceColumn(*this, SetColumn::Side::Replace, this)
{
}

void SetList::appendSet(const FindReplaceSet& set)
{
    appendSets({set});
}

void SetList::appendSets(const FindReplaceSets& sets)
{
    if (sets.isEmpty())
        return;
    // Appending 2 sets to 3 inserts rows first = 3 to last = 4. Both columns are told before
    // m_sets grows, since rowCount reads it.
    const int first = int(count());
    const int last = first + int(sets.size()) - 1;
    m_findColumn.beginInsertRows({}, first, last);
    m_replaceColumn.beginInsertRows({}, first, last);
    m_sets.append(sets);
    m_findColumn.endInsertRows();
    m_replaceColumn.endInsertRows();
}

void SetList::setMark(qsizetype index, const SetMark& mark, bool on)
{
    // Nothing changes and nothing is emitted when the index is out of range or the flag already
    // has that value.
    if (index < 0 || index >= count() || m_sets[index].*(mark.flag) == on)
        return;
    m_sets[index].*(mark.flag) = on;
    tellMarksChanged(index);
}

void SetList::setSpellingKinds(qsizetype index, quint8 kinds)
{
    if (index < 0 || index >= count())
        return;
    FindReplaceSet& set = m_sets[index];
    set.allSpellings = kinds != 0;
    // Kinds of 0 clears the All Spellings mark and puts every spelling kind back.
    set.spellingKinds = kinds != 0 ? kinds : AllSpellingKinds;
    tellMarksChanged(index);
}

void SetList::tellMarksChanged(qsizetype index)
{
    for (SetColumn* column : {&m_findColumn, &m_replaceColumn}) {
        const QModelIndex item = column->index(int(index));
        Q_EMIT column->dataChanged(item, item,
                                   {SetColumn::WholeWordsRole, SetColumn::MarksRole,
                                    Qt::AccessibleTextRole, Qt::AccessibleDescriptionRole,
                                    Qt::ToolTipRole});
    }
    Q_EMIT marksChanged(index);
}

void SetList::setSelectedIndex(qsizetype index)
{
    // Anything out of range, such as count(), means no selection.
    if (index < -1 || index >= count())
        index = -1;
    if (index == m_selected)
        return;
    m_selected = index;
    Q_EMIT selectionChanged(index);
}

void SetList::removeSelected()
{
    const qsizetype index = m_selected;
    if (index < 0)
        return;
    // Clearing the selection first means selectionChanged listeners never see an index past the
    // end of the shortened list.
    setSelectedIndex(-1);
    m_findColumn.beginRemoveRows({}, int(index), int(index));
    m_replaceColumn.beginRemoveRows({}, int(index), int(index));
    m_sets.removeAt(index);
    m_findColumn.endRemoveRows();
    m_replaceColumn.endRemoveRows();
}

void SetList::clear()
{
    setSelectedIndex(-1);
    m_findColumn.beginResetModel();
    m_replaceColumn.beginResetModel();
    m_sets.clear();
    m_findColumn.endResetModel();
    m_replaceColumn.endResetModel();
}
