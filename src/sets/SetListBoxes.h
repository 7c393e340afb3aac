#pragma once

#include <QObject>

class QListView;
class SetList;

// Shows the set list in two list boxes, the find texts and the replace texts, and
// mirrors the selection: selecting an item in either selects the same item in the other,
// which scrolls only as far as it must to show it.
class SetListBoxes : public QObject
{
    Q_OBJECT

public:
    SetListBoxes(SetList& sets, QListView* findList, QListView* replaceList,
                 QObject* parent = nullptr);

private:
    void prepare(QListView* list);
    void showSelection(qsizetype index);
    void selectFrom(QListView* list);

    SetList& m_sets;
    QListView* m_findList;
    QListView* m_replaceList;
};
