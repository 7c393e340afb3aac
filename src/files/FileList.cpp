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

void FileList::appendFileEntries(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    beginInsertRows({}, count(), count() + int(paths.size()) - 1);
    m_paths << paths;
    endInsertRows();
}

void FileList::removeEntryAt(int row)
{
    if (row < 0 || row >= count())
        return;
    beginRemoveRows({}, row, row);
    m_paths.removeAt(row);
    endRemoveRows();
}

void FileList::clear()
{
    beginResetModel();
    m_paths.clear();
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
