#pragma once

#include "results/ResultsModel.h"
#include "shell/Twips.h"

#include <QWidget>
#include <optional>

class Platform;
class QAction;
class QPushButton;
class QAccessibleInterface;
class QTreeView;
class ErrorTrap;
class ReviewWindow;
class TextPreview;
class WindowPointer;

// The results window: the files a run processed, the selected one's new text, and
// "Save Results" or "< Back". Until "Save Results" no processed file on disk changes.
class ResultsWindow : public QWidget
{
    Q_OBJECT

public:
    // Shows and saves `results`; `mainWindow` is shown again by "< Back".
    ResultsWindow(Platform& platform, QWidget* mainWindow, ResultsModel& results);

    // Shows the first result in the preview, or nothing when there is none.
    void previewFirstResult();
    // What a screen reader knows as the row of result `row`; null while it is hidden.
    QAccessibleInterface* accessibleRow(int row) const;

    // The review of all changes, once it was opened; null before.
    ReviewWindow* reviewWindow() const { return m_review; }

public Q_SLOTS:
    void saveResults();
    void goBack();
    void openReview();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Found by tests and tools by their object names, the names below.
    QTreeView* resultList;
    TextPreview* preview;
    QPushButton* backButton;
    QPushButton* saveButton;
    // In the file list's context menu: "Tick All", "Untick All", "Changed Files Only".
    QAction* tickAllAction;
    QAction* untickAllAction;
    QAction* changedOnlyAction;
    // In the preview's context menu, with "Next Change" (F3) and "Previous Change" (Shift+F3).
    QAction* leaveOutChangeAction;
    // "Review All Changes..." (Ctrl+R), in both context menus.
    QAction* reviewAction;
    WindowPointer* pointer;

    void prepare();
    void showSelectedResult();
    void previewFirstShownRow();
    void toggleChange(qsizetype change);
    void addListActions();
    void addPreviewMenu();
    void addReviewAction();
    bool stepToFile(int step);
    void showChangeOf(qsizetype row, qsizetype change);
    void tellTickChanged(int row);
    // With "Changed Files Only", the rows of files the run left as they were are hidden.
    void showRows(int first, int last);
    void sayDone();
    std::optional<QList<ResultsModel::RowToSave>>
    confirmedRows(const QList<ResultsModel::RowToSave>& rows);
    void saveRows(const QList<ResultsModel::RowToSave>& rows, ErrorTrap& trap);

    Platform& m_platform;
    QWidget* m_mainWindow;
    ResultsModel& m_results;
    qsizetype m_shownRow = -1; // the row whose text the preview shows
    ReviewWindow* m_review = nullptr;
    Twips m_twips;
};
