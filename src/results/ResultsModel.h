#pragma once

#include "matching/FindReplaceSet.h"
#include "run/FileResult.h"
#include "run/RunTotals.h"

#include <QAbstractListModel>

// The results of the last run, in processing order: one row per processed file, shown by
// its path (a binary file with a note that the run left it alone). A file the run left as it
// was is greyed; each row's tooltip tells how many replacements which sets made. A changed
// file has a check box, ticked at first: only ticked files are saved. Single changes can be
// left out: the file is then shown and saved without them, and a file whose every change is
// left out is shown, and saved, as one the run left as it was. The results window previews
// and saves from here; a run empties it and fills it again.
class ResultsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    // The sets of the run whose results come next, for the rows' tooltips.
    void setSets(FindReplaceSets sets) { m_sets = std::move(sets); }
    const FindReplaceSets& sets() const { return m_sets; }
    void append(FileResult result);
    void clear();
    qsizetype count() const { return m_results.size(); }
    const FileResult& at(qsizetype row) const { return m_results[row]; }
    // Saving makes the saved bytes a result's new reference.
    FileResult& at(qsizetype row) { return m_results[row]; }
    // Whether "Save Results" writes this row's file: one whose box is ticked and whose text
    // may differ from what the file holds.
    bool chosen(qsizetype row) const { return mayChangeFile(row) && m_chosen[row]; }
    // Whether the file stays as it was: the run changed nothing, or every change is left out.
    bool leftAsItWas(qsizetype row) const;
    // Whether saving the row could change its file: it shows changes, or a save wrote the
    // file since the run read it (leaving every change out then puts the old text back).
    bool mayChangeFile(qsizetype row) const { return !leftAsItWas(row) || m_saved[row]; }
    // Whether the run changed the file in more places than it could follow: those changes
    // are counted, but cannot be shown one by one.
    bool changesNotShown(qsizetype row) const;
    // The chosen rows in order, a file listed more than once only at its last chosen row
    // (a later row's text is the one the file would be left with), each with every row of
    // the same file.
    struct RowToSave {
        qsizetype row;
        QList<qsizetype> sameFile;
    };
    QList<RowToSave> rowsToSave() const;
    // A save wrote `bytes` to the file of these rows: they are the rows' reference now.
    void markSaved(const QList<qsizetype>& rows, const FileFingerprint& bytes);
    // Leaves a change of a row's file out, or takes it back in.
    void toggleChange(qsizetype row, qsizetype change);
    // Leaves these changes of a row's file out (or takes them back), the text made once.
    void setChangesLeftOut(qsizetype row, const std::vector<qsizetype>& changes, bool leftOut);
    bool isLeftOut(qsizetype row, qsizetype change) const;
    qsizetype leftOutCount(qsizetype row) const;
    // The result as "Save Results" writes it: its new text without the changes left out.
    FileResult toSave(qsizetype row) const;
    // Ticks or unticks the box of every changed file.
    void chooseAll(bool chosen);
    // What the preview shows for a row: the new text, or why a binary file has none.
    EncodedText previewText(qsizetype row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // "17 replacements: colour to color (12), grey to gray (5)", with "17 replacements, 2
    // left out: ..." when changes are left out.
    QString replacementsSummary(const FileResult& result, qsizetype leftOut = 0) const;
    // Where a row's text changed; null when the run did not follow it.
    std::shared_ptr<const ChangeMap> changesOf(qsizetype row) const;
    // A highlighted change, for its tooltip: 'Replaced "colour" (by set 1: colour to color).'
    QString changeDescription(const ChangeMap& changes, const ChangeSpan& span) const;
    // What the run did, with the changes left out now.
    RunTotals totals() const;

private:
    QString spokenState(qsizetype row) const;
    // A file with changes left out, as it is shown and saved.
    struct LeftOut {
        std::vector<char> changes; // one per span of the run's change map
        qsizetype count = 0;
        EncodedText text;
        std::shared_ptr<ChangeMap> shown;
    };

    QList<FileResult> m_results;
    QList<bool> m_chosen;
    QList<bool> m_saved; // the file holds what a save wrote, not what the run read
    QList<std::shared_ptr<LeftOut>> m_leftOut; // null where nothing is left out
    FindReplaceSets m_sets;
};
