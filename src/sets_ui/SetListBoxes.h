#pragma once

#include <QObject>
#include <vector>

class Platform;
struct SetMark;
class QAction;
class QListView;
class SetList;

// Shows the set list in two list boxes, the find texts and the replace texts, and
// mirrors the selection: selecting an item in either selects the same item in the other,
// which scrolls only as far as it must to show it. A set's marks are drawn beside it in
// both, a boxed letter each; "Whole Words Only", "Ignore Case", "Keep Case" and "All
// Spellings" in either list's context menu mark the selected set, or take the mark away;
// "Spellings..." chooses which spellings it takes. Resting on a marked set tells what it finds.
class SetListBoxes : public QObject
{
    Q_OBJECT

public:
    SetListBoxes(Platform& platform, SetList& sets, QListView* findList, QListView* replaceList,
                 QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void prepare(QListView* list);
    void showSelection(qsizetype index);
    void selectFrom(QListView* list);
    void showMarks();
    void markSelected(Platform& platform, const SetMark& mark, bool on);

    SetList& m_sets;
    QListView* m_findList;
    QListView* m_replaceList;
    std::vector<QAction*> m_markActions; // in the order of SetMarks, then "Spellings..."
};
