#pragma once

#include <QAbstractTableModel>
#include <QStringList>

// The files the next run processes: full paths in order of addition, duplicates allowed,
// nothing checked. Shown as a table whose one column the main window adds at start-up; a
// path is shown with the bytes of its name that are not text as \xFF (see displayPath).
class FileList : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void addColumn(const QString& header);

    void appendFileEntry(const QString& path);
    void appendFileEntries(const QStringList& paths);
    void removeEntryAt(int row);
    void clear();

    int count() const { return int(m_paths.size()); }
    // Entry n, counted from 1.
    QString entry(int number) const { return m_paths.value(number - 1); }
    const QStringList& entries() const { return m_paths; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_headers;
    QStringList m_paths;
};
