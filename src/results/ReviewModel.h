#pragma once

#include "results/PreviewRows.h"
#include "text/TextLines.h"

#include <QAbstractListModel>
#include <list>
#include <memory>
#include <optional>
#include <vector>

class ResultsModel;

// Every change of a run in one list, for review: a row per file the run changed (its path,
// its changes, how many are left out), then a row per change of it (the number of the line
// it is on, and that line with the change: what it was and what it is). Rows are made when
// they are shown; the list itself holds only where each file's rows begin, so that a million
// changes cost little. A filter narrows it to the files whose path some patterns take in, or
// to the changes whose line holds a text. It reads and changes the one state the results
// keep: a change left out here is left out in the results window, and the other way round.
class ReviewModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IsFileRole = Qt::UserRole + 1,
        LineRole,    // the line's number
        BeforeRole,  // the line before the change
        OldRole,     // what the change replaced
        NewRole,     // what it put in
        AfterRole,   // the line after the change
        LeftOutRole, // whether it is left out (a file row: whether all of its are)
        CountsRole,  // a file row: "3 changes, 1 left out"
    };

    // A row's file (its row in the results) and change (-1 for the file's own row).
    struct Place {
        qsizetype resultRow = -1;
        qsizetype change = -1;
        friend bool operator==(const Place&, const Place&) = default;
    };

    explicit ReviewModel(ResultsModel& results, QObject* parent = nullptr);

    Place placeOf(int row) const;
    // The row of a place, or -1 when the filter hides it.
    int rowOf(const Place& place) const;
    // The row of the next (or previous) change after `row`, or -1 past the last.
    int nextChangeRow(int row, int step) const;

    // Narrows the list; an empty text shows all again.
    enum class Filter { Paths, Text };
    void setFilter(Filter filter, const QString& text);
    bool filtered() const { return m_shown.has_value(); }
    qint64 changeCount() const { return m_changes; }

    // "change 37 of 340, file 12 of 77, 3 left out", and with a filter "; the filter shows 20
    // changes".
    QString position(int row) const;
    // Leaves a change out or takes it back; on a file row, all of the file's.
    void toggle(int row);
    // Leaves out (or takes back) every change the list shows.
    void setShownLeftOut(bool leftOut);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct File {
        qsizetype resultRow;
        qsizetype changes; // those followed, a row each; none when they were too many to follow
        qint64 counted;    // its changes as every count counts them (changeCount)
        qsizetype firstRow;
        qint64 changesBefore;
    };
    void rebuild();
    std::optional<qsizetype> listedChanges(qsizetype resultRow) const;
    void addFile(qsizetype resultRow, qsizetype changes);

public:
    // Whether the row's changes can be left out one by one (not those of a file whose changes
    // were too many to follow); why not, when they cannot.
    QString whyNotOneByOne(int row) const;

private:
    void appendResults(int first, int last);
    const File& fileOf(qsizetype resultRow) const;
    qsizetype fileIndexOf(qsizetype resultRow) const;
    qsizetype lineOf(qsizetype resultRow, qint64 unit) const;
    ChangeInLine changeInLine(const Place& place) const;
    QString fileText(const File& file) const;
    QString changeText(const Place& place) const;
    std::vector<Place> shownByPaths(const QString& text) const;
    std::vector<Place> shownByText(const QString& text) const;
    void addLinesHolding(const File& file, const QString& text, std::vector<Place>& shown) const;
    void tellRowsOf(qsizetype resultRow);
    qsizetype totalLeftOut() const;
    QString placeText(const Place& place) const;

    ResultsModel& m_results;
    std::vector<File> m_files;
    qsizetype m_rows = 0;
    qint64 m_changes = 0;
    // The rows the filter shows, when there is one.
    std::optional<std::vector<Place>> m_shown;
    qsizetype m_shownChanges = 0;
    // The line indexes of the files shown last, newest first.
    mutable std::list<std::pair<qsizetype, std::unique_ptr<PreviewRows>>> m_lineIndexes;
};
