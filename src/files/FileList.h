#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>

// The files the next run processes: full paths in order of addition, duplicates allowed,
// nothing checked. Shown as a table whose one column the main window adds at start-up; a
// path is shown with the bytes of its name that are not text as \xFF (see displayPath).
// Each entry remembers the folder it was added from (none for a file added on its own), so
// that patterns can be read relative to it.
class FileList : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void addColumn(const QString& header);

    void appendFileEntry(const QString& path);
    // `base`: the folder they were found in, when they were added with a whole folder.
    void appendFileEntries(const QStringList& paths, const QString& base = {});
    void removeEntryAt(int row);
    void clear();

    int count() const { return int(m_paths.size()); }
    // Entry n, counted from 1.
    QString entry(int number) const { return m_paths.value(number - 1); }
    const QStringList& entries() const { return m_paths; }
    // The folder entry n (counted from 0) was added from; empty for a file added on its own.
    const QString& baseOf(int row) const { return m_bases[row]; }
    // Removes the entries for which `leaveOut(path, base)` holds, keeping the order of the
    // others; how many were removed.
    int removeEntriesWhere(
        const std::function<bool(const QString& path, const QString& base)>& leaveOut);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_headers;
    QStringList m_paths;
    QStringList m_bases;
};
