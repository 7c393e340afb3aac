/*
 * Holds the list as two parallel string lists, paths and the folders they were added from, kept
 * the same length and indexed by row, and wraps each change made here in Qt's model signals so
 * attached views follow. Appends add one block of rows at the end. removeEntriesWhere rebuilds
 * both lists and resets the model, while removeEntryAt removes a single row. Only column 0 shows
 * anything, and only for the display role.
 */
#include "files/FileList.h"

#include "support/Paths.h"

void FileList::addColumn(const QString& header)
{
    beginInsertColumns({}, int(m_headers.size()), int(m_headers.size()));
    m_headers << header;
    endInsertColumns();
}

void FileList::appendFileEntry(const QString& path)
{
    appendFileEntries({path});
}

void FileList::appendFileEntries(const QStringList& paths, const QString& base)
{
    if (paths.isEmpty())
        return;
    // First and last rows are inclusive: adding three paths to a list of 5 announces rows 5 to 7,
    // and the empty check above keeps last from falling below first.
    beginInsertRows({}, count(), count() + int(paths.size()) - 1);
    m_paths << paths;
    for (qsizetype i = 0; i < paths.size(); ++i)
        m_bases << base;
    endInsertRows();
}

int FileList::removeEntriesWhere(
    const std::function<bool(const QString& path, const QString& base)>& leaveOut)
{
    QStringList paths;
    QStringList bases;
    for (qsizetype i = 0; i < m_paths.size(); ++i) {
        if (!leaveOut(m_paths[i], m_bases[i])) {
            paths << m_paths[i];
            bases << m_bases[i];
        }
    }
    const int removed = count() - int(paths.size());
    if (removed == 0)
        return 0;
    // A reset is used instead of row removals because the removed rows need not be adjacent; it is
    // skipped above when nothing goes, so views keep their state.
    beginResetModel();
    m_paths = std::move(paths);
    m_bases = std::move(bases);
    endResetModel();
    return removed;
}

void FileList::removeEntryAt(int row)
{
    if (row < 0 || row >= count())
        return;
    beginRemoveRows({}, row, row);
    m_paths.removeAt(row);
    m_bases.removeAt(row);
    endRemoveRows();
}

void FileList::clear()
{
    beginResetModel();
    m_paths.clear();
    m_bases.clear();
    endResetModel();
}

int FileList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

int FileList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant FileList::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || index.column() != 0 || index.row() >= count())
        return {};
    return displayPath(m_paths[index.row()]);
}

QVariant FileList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    return m_headers.value(section);
}
