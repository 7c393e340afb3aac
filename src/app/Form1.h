#pragma once

#include "FileResult.h"
#include "Twips.h"

#include <QWidget>
#include <functional>
#include <memory>

class FileList;
class Form3;
class FileListView;
class Platform;
class SetList;
class SetListBoxes;
struct SetDialogTexts;
class QGroupBox;
class QLabel;
class QListView;
class QPushButton;
class SkinFramework;
class Splash;
class WindowPointer;

// The main window: the file list, the find-and-replace sets and the eleven commands.
class Form1 : public QWidget
{
    Q_OBJECT

public:
    explicit Form1(Platform& platform, QWidget* parent = nullptr);
    ~Form1() override;

    // The start-up sequence; runs once, before the window is first shown.
    void Form_Load();

    FileList& fileList() { return *m_fileList; }
    SetList& setList() { return *m_setList; }
    // The results window; null until the first run that passes its checks.
    Form3* results() { return m_form3.get(); }
    const ResultTexts& resultTexts() const { return m_resultTexts; }
    // The progress display of the run under way, if it has appeared.
    class RunProgress* runProgress();
    // Shows the Add Set dialog and waits until it closes; tests replace it.
    std::function<void()> showAddSetDialog;

    FileListView* ListView1;
    QPushButton* PushButton1;
    QPushButton* PushButton5;
    QPushButton* PushButton3;
    QPushButton* PushButton11;
    QGroupBox* Frame1;
    QLabel* Label1;
    QLabel* Label2;
    QListView* List1;
    QListView* List2;
    QPushButton* PushButton4;
    QPushButton* PushButton7;
    QPushButton* PushButton9;
    QPushButton* PushButton6;
    QPushButton* PushButton8;
    QPushButton* PushButton10;
    QPushButton* PushButton2;
    SkinFramework* SkinFramework1;
    Splash* splash;
    WindowPointer* pointer;

public Q_SLOTS:
    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton3_Click();
    void PushButton4_Click();
    void PushButton5_Click();
    void PushButton6_Click();
    void PushButton7_Click();
    void PushButton8_Click();
    void PushButton9_Click();
    void PushButton10_Click();
    void PushButton11_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* addButton(QWidget* parent, const QString& caption, QRect twips,
                           void (Form1::*handler)());
    void buildFileArea();
    void buildSetsFrame();
    void setFocusOrder();
    void ApplySkin();
    void addFileListColumn();

    Platform& m_platform;
    Twips m_twips;
    FileList* m_fileList;
    SetList* m_setList;
    SetListBoxes* m_setListBoxes = nullptr;
    std::unique_ptr<SetDialogTexts> m_setDialogTexts;
    ResultTexts m_resultTexts;
    std::unique_ptr<Form3> m_form3;

    class Run;
    Run* m_run = nullptr;
};
