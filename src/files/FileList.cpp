#include "FileList.h"

#include "Paths.h"

void FileList::addColumn(const QString& header)
{
    beginInsertColumns({}, int(m_headers.size()), int(m_headers.size()));
    m_headers << header;
    endInsertColumns();
}

void FileList::AppendFileEntry(const QString& path)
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
    QHash<int, QString> notes;
    for (auto it = m_notes.cbegin(); it != m_notes.cend(); ++it) {
        if (it.key() != row)
            notes.insert(it.key() > row ? it.key() - 1 : it.key(), it.value());
    }
    m_notes = std::move(notes);
    endRemoveRows();
}

void FileList::ClearFileList()
{
    beginResetModel();
    m_paths.clear();
    m_notes.clear();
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
    if (index.column() != 0 || index.row() >= count())
        return {};
    const auto note = m_notes.constFind(index.row());
    if (role == Qt::DisplayRole)
        return displayPath(m_paths[index.row()]) + (note != m_notes.cend() ? *note : QString());
    return {};
}

void FileList::setNote(int row, const QString& note)
{
    m_notes.insert(row, note);
    Q_EMIT dataChanged(index(row, 0), index(row, 0));
}

QVariant FileList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    return m_headers.value(section);
}
