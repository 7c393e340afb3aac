#pragma once

#include "matching/FindReplaceSet.h"
#include "matching/SetMarks.h"

#include <QAbstractListModel>
#include <QObject>

class SetList;

// One side of the set list as a list model: the find texts or the replace texts. Read-only:
// every change goes through SetList, so both sides stay in step. A set's marks (whole words,
// ignore case, keep case, all spellings) are given by their letters (MarksRole) and
// described to a screen reader, on both sides; its texts show as they are.
class SetColumn : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class Side { Find, Replace };
    static constexpr int WholeWordsRole = Qt::UserRole;
    static constexpr int MarksRole = Qt::UserRole + 1; // "WK": see SetMarks

    SetColumn(const SetList& sets, Side side, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QString spokenText(const FindReplaceSet& set) const;
    friend class SetList;
    const SetList& m_sets;
    Side m_side;
};

// The find-and-replace sets: set i is item i of the find column and of the replace column.
// The two always have the same length; every change touches both, the find column first.
// Duplicates are allowed, order is insertion order, and at most one set is selected (-1:
// none).
class SetList : public QObject
{
    Q_OBJECT

public:
    explicit SetList(QObject* parent = nullptr);

    void appendSet(const FindReplaceSet& set);
    void appendSets(const FindReplaceSets& sets);
    qsizetype count() const { return m_sets.size(); }
    const FindReplaceSet& at(qsizetype index) const { return m_sets[index]; }
    const FindReplaceSets& sets() const { return m_sets; }

    qsizetype selectedIndex() const { return m_selected; }
    // Gives a set a mark, or takes it away.
    void setMark(qsizetype index, const SetMark& mark, bool on);
    // The spellings a set takes (see SpellingKind): some mark it All Spellings, none take
    // the mark away.
    void setSpellingKinds(qsizetype index, quint8 kinds);
    // Selecting the index that is already selected does nothing and tells no one.
    void setSelectedIndex(qsizetype index);
    // Removes the selected set from both lists and leaves nothing selected.
    void removeSelected();
    void clear();

    SetColumn* findColumn() { return &m_findColumn; }
    SetColumn* replaceColumn() { return &m_replaceColumn; }

Q_SIGNALS:
    void selectionChanged(qsizetype index);
    void marksChanged(qsizetype index);

private:
    void tellMarksChanged(qsizetype index);

    FindReplaceSets m_sets;
    qsizetype m_selected = -1;
    SetColumn m_findColumn;
    SetColumn m_replaceColumn;
};
