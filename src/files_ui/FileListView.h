#pragma once

#include <QTreeView>

class FileList;

// The file list on screen: one column, no sorting. Delete (with any of Shift, Ctrl, Alt) or
// a double-click removes the selected entry, silently doing nothing without one. Dragged
// files and folders are offered to whoever listens to filesDropped; anything else dragged
// over the list is refused.
class FileListView : public QTreeView
{
    Q_OBJECT

public:
    explicit FileListView(QWidget* parent = nullptr);

    void setFileList(FileList* list);
    // The entry the user selected, or -1.
    int selectedRow() const;
    void removeSelectedEntry();

Q_SIGNALS:
    void filesDropped(const QStringList& paths);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    FileList* m_list = nullptr;
};

// The local paths a drag carries, in its order; empty when it carries no files.
QStringList droppedPaths(const QMimeData* data);
