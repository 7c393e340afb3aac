/*
 * Shows the file list and lets the user take entries out of it or drop new paths on it. Removal,
 * by Delete or double-click, uses selectedRow() and the FileList given to setFileList(), which is
 * also the view's model. Drops are read by droppedPaths(), and the same test decides a drag's
 * entry, its moves and its drop, so a drag accepted on entry is also accepted when dropped.
 */
#include "files_ui/FileListView.h"

#include "files/FileList.h"
#include "support/Paths.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

QStringList droppedPaths(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    // From the address's own bytes: toLocalFile() replaces those of a name that are not
    // UTF-8.
    for (const QUrl& url : data->urls()) {
        // A name byte that is not UTF-8 stays percent-encoded in the fully encoded path, so
        // fromPercentEncoding gives back the exact bytes for decodePath.
        if (url.isLocalFile())
            paths << decodePath(
                QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    }
    return paths;
}

FileListView::FileListView(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    header()->setSectionsClickable(false);
    header()->setStretchLastSection(false);
}

void FileListView::setFileList(FileList* list)
{
    m_list = list;
    setModel(list);
}

int FileListView::selectedRow() const
{
    const QModelIndexList rows =
        selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    // With single selection there is at most one row; with none, -1.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void FileListView::removeSelectedEntry()
{
    const int row = selectedRow();
    // Without a list set or a selected row, nothing happens.
    if (m_list && row >= 0)
        m_list->removeEntryAt(row);
}

void FileListView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        removeSelectedEntry();
        // Accepted and not passed on, so the tree view does nothing more with the key.
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// The first click of the double-click has selected the entry under the pointer.
void FileListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The tree view handles the double-click first; the removal follows.
    QTreeView::mouseDoubleClickEvent(event);
    removeSelectedEntry();
}

void FileListView::dragEnterEvent(QDragEnterEvent* event)
{
    // Anything that carries no local path is refused, so the list never shows a drop it would not
    // take.
    if (droppedPaths(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void FileListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (droppedPaths(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void FileListView::dropEvent(QDropEvent* event)
{
    const QStringList paths = droppedPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    Q_EMIT filesDropped(paths);
}
