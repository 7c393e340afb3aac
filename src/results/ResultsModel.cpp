/*
 * Provides a flat list model with one row per file result. Four parallel lists (results, chosen,
 * saved, left-out state) grow in append and empty in clear together, so a row index fits all four.
 * A row gets a check box only when mayChangeFile allows it. Its left-out state records which of
 * its changes to skip, and holds the text and ChangeMap rebuilt without them. previewText,
 * changesOf and toSave all read that state. rowsToSave groups rows that name the same file on disk
 * so that each file is written once.
 */
#include "results/ResultsModel.h"

#include "matching/SpellingMatcher.h"
#include "support/Counted.h"
#include "support/Paths.h"
#include "text/FileSystem.h"

#include <QGuiApplication>
#include <QPalette>

namespace
{

// Shown in the preview in place of a binary file's text.
const QString BinaryNote =
    QStringLiteral("This file looks binary: its start holds a NUL character, or is not text\n"
                   "in its encoding (a picture, an archive, a program).\n"
                   "The run left it alone: nothing in it was replaced, and \"Save Results\"\n"
                   "does not write it.");

// The sets named in a tooltip, and how much of each of their texts.
constexpr size_t NamedSets = 10;

} // namespace

// Builds the count sentence used by the tooltip and the screen reader. For example, 5 replacements
// of which 2 changed nothing, making 3 changes, give no " in ..." part, because 3 equals 5 - 2.
QString ResultsModel::replacementsSummary(const FileResult& result, qsizetype leftOut) const
{
    if (result.replacements.empty())
        return QStringLiteral("No replacements.");
    QStringList named;
    for (const auto& [set, count] : result.replacements) {
        // Names at most NamedSets sets, skipping any set index beyond m_sets; the ", and N more
        // sets" part counts from all the result's sets.
        if (named.size() < qsizetype(NamedSets) && set < m_sets.size()) {
            named << QStringLiteral("%1 to %2 (%3)")
                         .arg(oneLine(m_sets[set].find), oneLine(m_sets[set].replace),
                              grouped(count));
        }
    }
    // The counts every window gives: replacements, those that changed nothing, and the
    // changes they make where that is another number.
    const qint64 total = replacementCount(result);
    // An unchanged result reports no replacements that changed nothing.
    const qint64 changedNothing = result.unchanged ? 0 : result.replacementsThatChangedNothing;
    QString summary = counted(total, "1 replacement", "replacements");
    if (changedNothing > 0)
        summary +=
            total == 1
                ? QStringLiteral(", which changed nothing")
                : QStringLiteral(", %1 of them changed nothing").arg(grouped(changedNothing));
    const qint64 changes = changeCount(result);
    if (!result.unchanged && !result.binary && changes != total - changedNothing)
        summary += QStringLiteral(" in %1").arg(counted(changes, "1 change", "changes"));
    if (leftOut > 0)
        summary += QStringLiteral(", %1 left out").arg(grouped(leftOut));
    summary += QStringLiteral(": ") + named.join(QStringLiteral(", "));
    // Twelve sets give ", and 2 more sets".
    if (result.replacements.size() > NamedSets)
        summary += QStringLiteral(", and %1 more sets")
                       .arg(grouped(qint64(result.replacements.size() - NamedSets)));
    if (result.unchanged)
        summary += QStringLiteral("; the text is as it was");
    else if (!result.binary && (!result.changes || result.changes->spans.empty()))
        summary += QStringLiteral("; too many to show one by one");
    return summary + u'.';
}

// What a screen reader says of a row beside its name: whether it will be saved, or why it
// is greyed, and what the sets did to it (the tooltip's counts).
QString ResultsModel::spokenState(qsizetype row) const
{
    const FileResult& result = m_results[row];
    if (result.binary)
        return QStringLiteral("binary file, left alone");
    // When every change is left out, the file is left as it was, so a refused row falls through to
    // the ordinary state.
    if (RunTotals::verdictOf(result) == RunTotals::Verdict::Refused && !leftAsItWas(row))
        return QStringLiteral("refused, will not be saved: %1 cannot hold its new text; ")
                   .arg(encodingName(result.fileEncoding)) +
               replacementsSummary(result, leftOutCount(row));
    QString state = !mayChangeFile(row)
                        ? QStringLiteral("unchanged")
                        : (m_chosen[row] ? QStringLiteral("ticked, will be saved")
                                         : QStringLiteral("not ticked, will not be saved"));
    return state + QStringLiteral("; ") + replacementsSummary(result, leftOutCount(row));
}

std::shared_ptr<const ChangeMap> ResultsModel::changesOf(qsizetype row) const
{
    if (row < 0 || row >= m_results.size())
        return {};
    // A row with left-out changes reports the ChangeMap rebuilt without them.
    if (m_leftOut[row])
        return m_leftOut[row]->shown;
    return m_results[row].changes;
}

QString ResultsModel::changeDescription(const ChangeMap& changes, const ChangeSpan& span) const
{
    // A span whose new text is empty removed the old text.
    const QString what =
        span.begin == span.end ? QStringLiteral("Deleted") : QStringLiteral("Replaced");
    const auto setText = [&](quint32 set) {
        return set < quint32(m_sets.size())
                   ? QStringLiteral("%1 to %2")
                         .arg(oneLine(m_sets[set].find), oneLine(m_sets[set].replace))
                   : QString();
    };
    const QString oldText = changes.oldText(span);
    // How a marked set found what it replaced (told of a change of one set only: the text
    // before a change of several is not what the last one found).
    const auto found = [&] {
        // found() is called only in the single-set branch below.
        const QString how = span.lastSet < quint32(m_sets.size())
                                ? howFound(m_sets[span.lastSet], oldText)
                                : QString();
        // The program's own words, told whole: never cut in the middle of one.
        return how.isEmpty() ? QString() : QStringLiteral("; found ") + how;
    };
    const QString sets = span.firstSet == span.lastSet
                             ? QStringLiteral("by set %1: %2%3")
                                   .arg(span.lastSet + 1)
                                   .arg(setText(span.lastSet), found())
                             : QStringLiteral("first by set %1, last by set %2: %3")
                                   .arg(span.firstSet + 1)
                                   .arg(span.lastSet + 1)
                                   .arg(setText(span.lastSet));
    QString text = QStringLiteral("%1 \"%2\" (%3).").arg(what, oneLine(oldText), sets);
    if (span.leftOut)
        text = QStringLiteral("Left out: ") + text;
    // Escaped before wrapping, so set texts never read as markup.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

void ResultsModel::append(FileResult result)
{
    // New rows go at the end and start chosen, unsaved and with nothing left out.
    beginInsertRows({}, int(m_results.size()), int(m_results.size()));
    m_results.append(std::move(result));
    m_chosen.append(true);
    m_saved.append(false);
    m_leftOut.append(nullptr);
    endInsertRows();
}

bool ResultsModel::leftAsItWas(qsizetype row) const
{
    const FileResult& result = m_results[row];
    // Unchanged, or every change of the row left out.
    return result.unchanged || (m_leftOut[row] && result.changes &&
                                m_leftOut[row]->count == qsizetype(result.changes->spans.size()));
}

bool ResultsModel::changesNotShown(qsizetype row) const
{
    const FileResult& result = m_results[row];
    return !result.unchanged && !result.binary &&
           (!result.changes || result.changes->spans.empty());
}

QList<ResultsModel::RowToSave> ResultsModel::rowsToSave() const
{
    // A file is the same file by its identity, whatever names lead to it; a file that is gone
    // by its name.
    const auto fileOf = [this](qsizetype row) {
        const QString& path = m_results[row].path;
        // A key built from device and inode when the file can be examined; otherwise '/' and the
        // path. An inode key starts with a digit, so the two kinds never collide.
        if (const std::optional<struct stat> status = statusOf(path)) {
            const FileIdentity identity = identityOf(*status);
            return QStringLiteral("%1:%2")
                .arg(quint64(identity.device))
                .arg(quint64(identity.inode));
        }
        return u'/' + path;
    };
    QHash<QString, QList<qsizetype>> rowsOfFile;
    QList<QString> files(m_results.size());
    for (qsizetype row = 0; row < m_results.size(); ++row) {
        // Binary and unchanged rows keep an empty key and join no group.
        if (m_results[row].binary || m_results[row].unchanged)
            continue;
        files[row] = fileOf(row);
        rowsOfFile[files[row]] << row;
    }
    QList<RowToSave> rows;
    for (qsizetype row = 0; row < m_results.size(); ++row) {
        if (!chosen(row))
            continue;
        const QList<qsizetype>& sameFile = rowsOfFile[files[row]];
        // Only the last chosen row of a file is returned, with every row of that file. Rows 2 and
        // 5 naming one file, both chosen, give only {5, [2, 5]}.
        const bool chosenLater =
            std::any_of(sameFile.begin(), sameFile.end(),
                        [&](qsizetype other) { return other > row && chosen(other); });
        if (!chosenLater)
            rows.append({row, sameFile});
    }
    return rows;
}

void ResultsModel::markSaved(const QList<qsizetype>& rows, const FileFingerprint& bytes)
{
    // Every row of the file gets the new fingerprint; dataChanged is emitted only for rows not
    // saved before.
    for (const qsizetype row : rows) {
        m_results[row].readFingerprint = bytes;
        if (!m_saved[row]) {
            m_saved[row] = true;
            emit dataChanged(index(int(row)), index(int(row)));
        }
    }
}

qsizetype ResultsModel::leftOutCount(qsizetype row) const
{
    return m_leftOut[row] ? m_leftOut[row]->count : 0;
}

void ResultsModel::toggleChange(qsizetype row, qsizetype change)
{
    setChangesLeftOut(row, {change}, !isLeftOut(row, change));
}

bool ResultsModel::isLeftOut(qsizetype row, qsizetype change) const
{
    return m_leftOut[row] && change >= 0 && change < qsizetype(m_leftOut[row]->changes.size()) &&
           m_leftOut[row]->changes[size_t(change)];
}

void ResultsModel::setChangesLeftOut(qsizetype row, const std::vector<qsizetype>& changes,
                                     bool leftOut)
{
    const FileResult& result = m_results[row];
    if (!result.changes)
        return;
    const qsizetype count = qsizetype(result.changes->spans.size());
    std::shared_ptr<LeftOut>& state = m_leftOut[row];
    // State is created on first need, with one flag per change; with no state, nothing needs
    // clearing.
    if (!state) {
        if (!leftOut)
            return;
        state = std::make_shared<LeftOut>();
        state->changes.assign(size_t(count), 0);
    }
    bool any = false;
    for (const qsizetype change : changes) {
        // Out-of-range changes and changes already in the asked state are skipped, so count always
        // equals the number of set flags.
        if (change < 0 || change >= count || bool(state->changes[size_t(change)]) == leftOut)
            continue;
        state->changes[size_t(change)] = leftOut;
        state->count += leftOut ? 1 : -1;
        any = true;
    }
    // A count of zero drops the state, so a null entry means nothing is left out; otherwise the
    // text and shown map are rebuilt from the full new text.
    if (state->count == 0) {
        state.reset();
    } else if (any) {
        state->shown = std::make_shared<ChangeMap>();
        state->text =
            leaveOutChanges(result.newText, *result.changes, state->changes, *state->shown);
    }
    if (any)
        emit dataChanged(index(int(row)), index(int(row)));
}

FileResult ResultsModel::toSave(qsizetype row) const
{
    FileResult result = m_results[row];
    // The text to write is the one without the left-out changes.
    if (m_leftOut[row])
        result.newText = m_leftOut[row]->text;
    result.unchanged = !mayChangeFile(row);
    return result;
}

void ResultsModel::chooseAll(bool chosen)
{
    if (m_results.isEmpty())
        return;
    m_chosen.fill(chosen);
    // Only check states change.
    emit dataChanged(index(0), index(int(m_results.size()) - 1), {Qt::CheckStateRole});
}

void ResultsModel::clear()
{
    beginResetModel();
    m_results.clear();
    m_chosen.clear();
    m_saved.clear();
    m_leftOut.clear();
    endResetModel();
}

EncodedText ResultsModel::previewText(qsizetype row) const
{
    if (row < 0 || row >= m_results.size())
        return {};
    // Binary rows preview the note as UTF-8 text.
    if (m_results[row].binary)
        return *EncodedText::fromString(BinaryNote, Encoding::Utf8);
    return m_leftOut[row] ? m_leftOut[row]->text : m_results[row].newText;
}

int ResultsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: valid parents have no children.
    return parent.isValid() ? 0 : int(m_results.size());
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const
{
    if (index.row() < 0 || index.row() >= m_results.size())
        return {};
    const FileResult& result = m_results[index.row()];
    switch (role) {
    case Qt::DisplayRole: {
        const QString path = displayPath(result.path);
        return result.binary ? path + QStringLiteral("  (binary file, left alone)") : path;
    }
    case Qt::CheckStateRole:
        // No check state, so no box, for a row that cannot change its file.
        if (!mayChangeFile(index.row()))
            return {};
        return int(m_chosen[index.row()] ? Qt::Checked : Qt::Unchecked);
    case Qt::ForegroundRole:
        // Greyed when saving would leave the file as it was.
        if (!leftAsItWas(index.row()))
            return {};
        return QGuiApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
    case Qt::AccessibleDescriptionRole:
        return spokenState(index.row());
    case Qt::ToolTipRole:
        if (result.binary)
            return {};
        // Rich text, escaped, so that set texts show exactly as they are.
        return QStringLiteral("<p style='white-space:pre'>%1</p>")
            .arg(replacementsSummary(result, leftOutCount(index.row())).toHtmlEscaped());
    default:
        return {};
    }
}

bool ResultsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Accepts only check states, and only for checkable rows.
    if (role != Qt::CheckStateRole || !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    m_chosen[index.row()] = value.toInt() == int(Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    if (index.isValid() && index.row() < m_results.size() && mayChangeFile(index.row()))
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // One header, for the single column.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section != 0)
        return {};
    return QStringLiteral("Preview");
}

RunTotals ResultsModel::totals() const
{
    RunTotals totals(m_sets);
    for (qsizetype row = 0; row < count(); ++row) {
        RunTotals::Verdict verdict = RunTotals::verdictOf(m_results[row]);
        // Every change left out: saving leaves the file as it was.
        if (verdict == RunTotals::Verdict::Changed && leftAsItWas(row))
            verdict = RunTotals::Verdict::Unchanged;
        totals.add(m_results[row], verdict, leftOutCount(row));
    }
    return totals;
}
