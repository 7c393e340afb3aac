#pragma once

#include "FileResult.h"
#include "ReplaceText.h"
#include "Twips.h"

#include <QWidget>

class FileList;
class Platform;
class QPushButton;
class QTreeView;
class TextPreview;
class WindowPointer;

// The results window: the files a run processed, the selected one's new text, and
// "Save Results" or "< Back". Until "Save Results" no processed file on disk changes.
class Form3 : public QWidget, public ResultsWindow
{
    Q_OBJECT

public:
    // `mainWindow` is shown again by "< Back"; "Save Results" writes from `resultTexts`.
    Form3(Platform& platform, QWidget* mainWindow, ResultTexts& resultTexts);

    // The highest text holder in use: the number of results minus one.
    qsizetype mTotalTextboxes = -1;

    void clearResultRows();
    // Shows text holder `holder` in the preview.
    void previewHolder(qsizetype holder);
    qsizetype textHolderCount() const { return m_holders.size(); }
    // Back to holder 0 alone, empty.
    void dropTextHolders();

    void addResultRow(const QString& path, bool binary) override;
    void createTextHolder(qsizetype holder) override;
    void setTextHolder(qsizetype holder, const EncodedText& text) override;

    QTreeView* ListView1;
    TextPreview* Text2;
    QPushButton* PushButton8;
    QPushButton* PushButton6;
    WindowPointer* pointer;

public Q_SLOTS:
    void PushButton6_Click();
    void PushButton8_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void showSelectedResult();

    Platform& m_platform;
    QWidget* m_mainWindow;
    ResultTexts& m_resultTexts;
    Twips m_twips;
    FileList* m_rows;
    QList<EncodedText> m_holders;
};
