#pragma once

#include <QWidget>
#include <functional>

class Platform;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class ResultsModel;
class ReviewModel;
class TextPreview;
class WindowPointer;

// All changes of a run in one list, to review them and decide fast: where each is (its line,
// what it was and what it is), where the review is ("change 37 of 340, file 12 of 77, 3 left
// out"), a filter by path or by text, the changes of the one marked in their context, and
// the run's totals. Keys: F3 and Shift+F3 go to the next and previous change, Space leaves
// the marked change (or, on a file, all its changes) out or takes it back, Enter shows it in
// the results window's preview, Ctrl+F goes to the filter. It shows the one state the
// results keep. A window of our own: resizable, maximisable, its place and size kept.
class ReviewWindow : public QWidget
{
    Q_OBJECT

public:
    ReviewWindow(Platform& platform, ResultsModel& results, QWidget* parent = nullptr);

    // Set by the results window: shows a change in its preview; saves.
    std::function<void(qsizetype resultRow, qsizetype change)> showInPreview;
    std::function<void()> saveResults;

    // Opens it where it was last, the first row marked.
    void open();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Found by tests and tools by their object names, the names below.
    QComboBox* filterKind;
    QLineEdit* filterBox;
    QPushButton* leaveOutShownButton;
    QPushButton* takeBackShownButton;
    QListView* list;
    QTabWidget* tabs;
    TextPreview* context;
    QPlainTextEdit* totals;
    QLabel* positionLabel;
    QPushButton* showButton;
    QPushButton* saveButton;
    QPushButton* closeButton;
    ReviewModel* model;
    WindowPointer* pointer;

    void buildFilterRow();
    void buildButtons();
    void addKeys();
    void markRow(int row);
    void stepChange(int step);
    void showMarked();
    void markedChanged();
    void applyFilter();
    void leaveOutOrTakeBack();
    void rememberGeometry();

    Platform& m_platform;
    ResultsModel& m_results;
    QTimer* m_filtering;
    QTimer* m_totalsDue;
};
