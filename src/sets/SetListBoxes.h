#pragma once

#include <QObject>

class QAction;
class QListView;
class SetList;

// Shows the set list in two list boxes, the find texts and the replace texts, and
// mirrors the selection: selecting an item in either selects the same item in the other,
// which scrolls only as far as it must to show it. A set of whole words has a mark drawn
// beside it in both; "Whole Words Only" in either list's context menu marks the selected
// set, or takes the mark away.
class SetListBoxes : public QObject
{
    Q_OBJECT

public:
    SetListBoxes(SetList& sets, QListView* findList, QListView* replaceList,
                 QObject* parent = nullptr);

    QAction* wholeWordsAction() const { return m_wholeWordsAction; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void prepare(QListView* list);
    void showSelection(qsizetype index);
    void selectFrom(QListView* list);
    void showWholeWords();

    SetList& m_sets;
    QListView* m_findList;
    QListView* m_replaceList;
    QAction* m_wholeWordsAction;
};
