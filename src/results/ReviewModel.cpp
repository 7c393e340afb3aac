#include "results/ReviewModel.h"

#include "files/FileFilter.h"
#include "results/ResultsModel.h"
#include "run/RunTotals.h"
#include "support/Counted.h"
#include "support/Paths.h"

#include <numeric>
#include <thread>

namespace
{

// How much of a line is shown on either side of a change.
constexpr qint64 LineReach = 80;
// How many files' line indexes are kept.
constexpr size_t KeptLineIndexes = 16;

bool breaksLine(char16_t unit)
{
    return unit == u'\n' || unit == u'\r';
}

// The whole line (or the lines a change joins) that the change `first` stands in, in `text`,
// and the last change that stands in it too.
struct ChangedLine {
    qint64 begin;
    qint64 end;
    qsizetype lastChange;
};

// Where the line that `at` is on begins (not before `floor`, a line break or the start), and
// where it ends; an 8-bit text, as most are, is searched for its line breaks a block at a time.
qint64 lineBeginBefore(const EncodedText& text, qint64 at, qint64 floor)
{
    if (unitSize(text.encoding()) == 1) {
        const char* bytes = text.bytes().constData();
        const auto last = [&](char c, qint64 from) -> qint64 {
            const void* found = memrchr(bytes + from, c, size_t(at - from));
            return found ? static_cast<const char*>(found) - bytes : -1;
        };
        const qint64 lineFeed = last('\n', floor);
        const qint64 carriageReturn = last('\r', std::max(floor, lineFeed + 1));
        const qint64 lineBreak = std::max(lineFeed, carriageReturn);
        return lineBreak < 0 ? floor : lineBreak + 1;
    }
    while (at > floor && !breaksLine(unitAt(text, at - 1)))
        --at;
    return at;
}

qint64 lineEndAfter(const EncodedText& text, qint64 at)
{
    const qint64 units = text.unitCount();
    if (unitSize(text.encoding()) == 1) {
        const char* bytes = text.bytes().constData();
        const void* lineFeed = memchr(bytes + at, '\n', size_t(units - at));
        const char* end = lineFeed ? static_cast<const char*>(lineFeed) : bytes + units;
        const void* carriageReturn = memchr(bytes + at, '\r', size_t(end - bytes - at));
        return (carriageReturn ? static_cast<const char*>(carriageReturn) : end) - bytes;
    }
    while (at < units && !breaksLine(unitAt(text, at)))
        ++at;
    return at;
}

ChangedLine changedLine(const EncodedText& text, const ChangeMap& changes, qsizetype first,
                        qint64 floor)
{
    const ChangeSpan span = changes.spans[size_t(first)];
    ChangedLine line{lineBeginBefore(text, span.begin, floor), span.end, first};
    for (;;) {
        line.end = lineEndAfter(text, line.end);
        const size_t next = size_t(line.lastChange + 1);
        if (next >= changes.spans.size() || changes.spans[next].begin > line.end)
            return line;
        ++line.lastChange;
        line.end = std::max(line.end, changes.spans[next].end);
    }
}

// Where a text stands in another, in units, in order.
class TextPlaces
{
public:
    TextPlaces(QByteArrayView bytes, QByteArrayView text, int unit)
    {
        for (qsizetype at = bytes.indexOf(text); at >= 0; at = bytes.indexOf(text, at + 1)) {
            if (at % unit == 0)
                m_places.push_back(at / unit);
        }
    }
    // Whether one of them, `length` units long, lies within the units `begin` to `end`.
    bool within(qint64 begin, qint64 end, qint64 length) const
    {
        const auto found = std::lower_bound(m_places.begin(), m_places.end(), begin);
        return found != m_places.end() && *found + length <= end;
    }

private:
    std::vector<qint64> m_places;
};

// The text as the file holds it: every change undone.
QByteArray textWithoutChanges(const EncodedText& text, const ChangeMap& changes)
{
    const int unit = unitSize(text.encoding());
    const QByteArrayView bytes(text.bytes());
    QByteArray was;
    was.reserve(bytes.size());
    qint64 copied = 0;
    for (const ChangeSpan span : changes.spans) {
        was.append(bytes.sliced(copied * unit, (span.begin - copied) * unit));
        was.append(changes.oldBytes(span));
        copied = span.end;
    }
    was.append(bytes.sliced(copied * unit));
    return was;
}

} // namespace

ReviewModel::ReviewModel(ResultsModel& results, QObject* parent)
    : QAbstractListModel(parent), m_results(results)
{
    connect(&m_results, &QAbstractItemModel::modelReset, this, &ReviewModel::rebuild);
    connect(&m_results, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { appendResults(first, last); });
    connect(&m_results, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last) {
                for (int row = first.row(); row <= last.row(); ++row)
                    tellRowsOf(row);
            });
    rebuild();
}

// A file the run changed is listed; one it left as it was, a binary one, or one whose new
// text its encoding cannot hold (it is refused), is only counted.
void ReviewModel::rebuild()
{
    beginResetModel();
    m_files.clear();
    m_shown.reset();
    m_lineIndexes.clear();
    m_rows = 0;
    m_changes = 0;
    for (qsizetype row = 0; row < m_results.count(); ++row) {
        if (const std::optional<qsizetype> changes = listedChanges(row))
            addFile(row, *changes);
    }
    endResetModel();
}

// How many change rows a result has here, or none when it is only counted.
std::optional<qsizetype> ReviewModel::listedChanges(qsizetype resultRow) const
{
    const FileResult& result = m_results.at(resultRow);
    if (RunTotals::verdictOf(result) != RunTotals::Verdict::Changed)
        return std::nullopt;
    return changesFollowed(result) ? qsizetype(result.changes->spans.size()) : 0;
}

void ReviewModel::addFile(qsizetype resultRow, qsizetype changes)
{
    const qint64 counted = ::changeCount(m_results.at(resultRow));
    m_files.push_back({resultRow, changes, counted, m_rows, m_changes});
    m_rows += 1 + changes;
    m_changes += counted;
}

QString ReviewModel::whyNotOneByOne(int row) const
{
    const Place place = placeOf(row);
    if (place.resultRow < 0 || fileOf(place.resultRow).changes > 0)
        return {};
    return QStringLiteral("The %1 of \"%2\" are too many to show one by one, so they cannot be "
                          "left out one by one. To leave them all out, untick the file in the "
                          "results window.")
        .arg(counted(fileOf(place.resultRow).counted, "1 change", "changes"),
             displayPath(m_results.at(place.resultRow).path));
}

// Results come in a file at a time while a run goes on: their rows are added at the end. (A
// filter of the run before is taken off.)
void ReviewModel::appendResults(int first, int last)
{
    if (m_shown || (!m_files.empty() && first <= m_files.back().resultRow)) {
        rebuild();
        return;
    }
    for (int row = first; row <= last; ++row) {
        const std::optional<qsizetype> changes = listedChanges(row);
        if (!changes)
            continue;
        beginInsertRows({}, int(m_rows), int(m_rows + *changes));
        addFile(row, *changes);
        endInsertRows();
    }
}

qsizetype ReviewModel::fileIndexOf(qsizetype resultRow) const
{
    const auto found =
        std::lower_bound(m_files.begin(), m_files.end(), resultRow,
                         [](const File& file, qsizetype row) { return file.resultRow < row; });
    return found != m_files.end() && found->resultRow == resultRow ? found - m_files.begin() : -1;
}

const ReviewModel::File& ReviewModel::fileOf(qsizetype resultRow) const
{
    return m_files[size_t(fileIndexOf(resultRow))];
}

ReviewModel::Place ReviewModel::placeOf(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    if (m_shown)
        return (*m_shown)[size_t(row)];
    const auto after =
        std::upper_bound(m_files.begin(), m_files.end(), qsizetype(row),
                         [](qsizetype wanted, const File& file) { return wanted < file.firstRow; });
    const File& file = *(after - 1);
    return {file.resultRow, row - file.firstRow - 1};
}

int ReviewModel::rowOf(const Place& place) const
{
    const qsizetype index = fileIndexOf(place.resultRow);
    if (index < 0)
        return -1;
    if (!m_shown)
        return int(m_files[size_t(index)].firstRow + 1 + place.change);
    const auto found = std::lower_bound(
        m_shown->begin(), m_shown->end(), place, [](const Place& a, const Place& b) {
            return std::pair(a.resultRow, a.change) < std::pair(b.resultRow, b.change);
        });
    return found != m_shown->end() && *found == place ? int(found - m_shown->begin()) : -1;
}

int ReviewModel::nextChangeRow(int row, int step) const
{
    for (int next = row + step; next >= 0 && next < rowCount(); next += step) {
        if (placeOf(next).change >= 0)
            return next;
    }
    return -1;
}

int ReviewModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_shown ? qsizetype(m_shown->size()) : m_rows);
}

qsizetype ReviewModel::lineOf(qsizetype resultRow, qint64 unit) const
{
    auto found = std::find_if(m_lineIndexes.begin(), m_lineIndexes.end(),
                              [&](const auto& kept) { return kept.first == resultRow; });
    if (found == m_lineIndexes.end()) {
        auto rows = std::make_unique<PreviewRows>();
        rows->reset(m_results.at(resultRow).newText, 0);
        m_lineIndexes.emplace_front(resultRow, std::move(rows));
        if (m_lineIndexes.size() > KeptLineIndexes)
            m_lineIndexes.pop_back();
    } else if (found != m_lineIndexes.begin()) {
        m_lineIndexes.splice(m_lineIndexes.begin(), m_lineIndexes, found);
    }
    return m_lineIndexes.front().second->lineOfUnit(unit);
}

// In the line as the save would write it: the changes taken made, those left out not, and
// this one marked (what it replaced, what it puts in), whether it is taken or left out.
ChangeInLine ReviewModel::changeInLine(const Place& place) const
{
    const FileResult& result = m_results.at(place.resultRow);
    const EncodedText willBe = m_results.previewText(place.resultRow);
    const ChangeSpan span = m_results.changesOf(place.resultRow)->spans[size_t(place.change)];
    const LineAround around = lineAround(willBe, span.begin, span.end, LineReach);
    // What the text does not hold at the change: what it replaced, or, left out, what it
    // would put in.
    const ChangeSpan made = result.changes->spans[size_t(place.change)];
    const QString other = span.leftOut ? decodedUnits(result.newText, made.begin, made.end)
                                       : result.changes->oldText(made);
    ChangeInLine line = ::changeInLine(willBe, around, span.begin, span.end, other, span.leftOut);
    // On one row: a tab as a space, a line break the change spans as a return sign, the
    // line's indent left out, and a long find or replace text cut.
    const auto shown = [](QString& piece) { piece = oneLine(piece.replace(u'\t', u' '), 200); };
    qsizetype indent = 0;
    while (indent < line.before.size() && line.before[indent].isSpace())
        ++indent;
    line.before.remove(0, indent);
    shown(line.before);
    shown(line.old);
    shown(line.replacement);
    shown(line.after);
    return line;
}

QString ReviewModel::fileText(const File& file) const
{
    const qsizetype leftOut = m_results.leftOutCount(file.resultRow);
    QString counts = counted(file.counted, "1 change", "changes");
    if (file.changes == 0)
        counts += QStringLiteral(", too many to show one by one");
    if (leftOut > 0)
        counts += QStringLiteral(", %1 left out").arg(grouped(leftOut));
    return counts;
}

QString ReviewModel::changeText(const Place& place) const
{
    const ChangeInLine line = changeInLine(place);
    const qint64 number = lineOf(
        place.resultRow, m_results.at(place.resultRow).changes->spans[size_t(place.change)].begin);
    return QStringLiteral("line %1: %2[%3 \u2192 %4]%5")
        .arg(number)
        .arg(line.before, line.old, line.replacement, line.after);
}

QVariant ReviewModel::data(const QModelIndex& index, int role) const
{
    const Place place = placeOf(index.row());
    if (place.resultRow < 0)
        return {};
    const FileResult& result = m_results.at(place.resultRow);
    const bool isFile = place.change < 0;
    const QString path = displayPath(result.path);
    switch (role) {
    case IsFileRole:
        return isFile;
    case Qt::DisplayRole:
        return isFile ? path + QStringLiteral("  (") + fileText(fileOf(place.resultRow)) + u')'
                      : changeText(place);
    case CountsRole:
        return isFile ? fileText(fileOf(place.resultRow)) : QVariant();
    case LeftOutRole:
        if (isFile)
            return m_results.leftOutCount(place.resultRow) > 0 &&
                   m_results.leftOutCount(place.resultRow) == fileOf(place.resultRow).changes;
        return m_results.isLeftOut(place.resultRow, place.change);
    case Qt::AccessibleTextRole: {
        // "file.c line 12: colour, replaced by color, left out".
        if (isFile)
            return path + QStringLiteral(": ") + fileText(fileOf(place.resultRow));
        const ChangeInLine line = changeInLine(place);
        return QStringLiteral("%1 line %2: %3, replaced by %4%5")
            .arg(result.path.mid(result.path.lastIndexOf(u'/') + 1))
            .arg(lineOf(place.resultRow, result.changes->spans[size_t(place.change)].begin))
            .arg(line.old.isEmpty() ? QStringLiteral("nothing") : line.old,
                 line.replacement.isEmpty() ? QStringLiteral("nothing") : line.replacement,
                 m_results.isLeftOut(place.resultRow, place.change) ? QStringLiteral(", left out")
                                                                    : QString());
    }
    case LineRole:
    case BeforeRole:
    case OldRole:
    case NewRole:
    case AfterRole: {
        if (isFile)
            return {};
        if (role == LineRole)
            return lineOf(place.resultRow, result.changes->spans[size_t(place.change)].begin);
        const ChangeInLine line = changeInLine(place);
        return role == BeforeRole ? line.before
               : role == OldRole  ? line.old
               : role == NewRole  ? line.replacement
                                  : line.after;
    }
    default:
        return {};
    }
}

qsizetype ReviewModel::totalLeftOut() const
{
    qsizetype leftOut = 0;
    for (const File& file : m_files)
        leftOut += m_results.leftOutCount(file.resultRow);
    return leftOut;
}

QString ReviewModel::position(int row) const
{
    QString where = placeText(placeOf(row));
    if (m_shown)
        where += QStringLiteral("; the filter shows %1")
                     .arg(counted(m_shownChanges, "1 change", "changes"));
    return where;
}

QString ReviewModel::placeText(const Place& place) const
{
    if (place.resultRow < 0)
        return QStringLiteral("%1 in %2, %3 left out")
            .arg(counted(m_changes, "1 change", "changes"),
                 counted(qsizetype(m_files.size()), "1 file", "files"), grouped(totalLeftOut()));
    const qsizetype index = fileIndexOf(place.resultRow);
    const File& file = m_files[size_t(index)];
    const QString change =
        place.change >= 0
            ? QStringLiteral("change %1 of %2")
                  .arg(grouped(file.changesBefore + place.change + 1), grouped(m_changes))
            : counted(m_changes, "1 change", "changes");
    return QStringLiteral("%1, file %2 of %3, %4 left out")
        .arg(change, grouped(index + 1), grouped(qsizetype(m_files.size())),
             grouped(totalLeftOut()));
}

void ReviewModel::toggle(int row)
{
    const Place place = placeOf(row);
    if (place.resultRow < 0)
        return;
    if (place.change >= 0) {
        m_results.toggleChange(place.resultRow, place.change);
        return;
    }
    // A file row: all its changes out, or, when all are out, all back in.
    const File& file = fileOf(place.resultRow);
    std::vector<qsizetype> changes(size_t(file.changes));
    std::iota(changes.begin(), changes.end(), 0);
    const bool allOut = m_results.leftOutCount(file.resultRow) == file.changes;
    m_results.setChangesLeftOut(file.resultRow, changes, !allOut);
}

void ReviewModel::setShownLeftOut(bool leftOut)
{
    // A file at a time, its text made once.
    std::vector<qsizetype> changes;
    qsizetype resultRow = -1;
    const auto flush = [&] {
        if (resultRow >= 0 && !changes.empty())
            m_results.setChangesLeftOut(resultRow, changes, leftOut);
        changes.clear();
    };
    for (int row = 0; row < rowCount(); ++row) {
        const Place place = placeOf(row);
        if (place.resultRow != resultRow) {
            flush();
            resultRow = place.resultRow;
        }
        if (place.change >= 0)
            changes.push_back(place.change);
    }
    flush();
}

// The rows of a result whose changes were left out or taken back: their texts and states.
void ReviewModel::tellRowsOf(qsizetype resultRow)
{
    const qsizetype fileIndex = fileIndexOf(resultRow);
    if (fileIndex < 0 || rowCount() == 0)
        return;
    const File& file = m_files[size_t(fileIndex)];
    int first = rowOf({resultRow, -1});
    int last = rowOf({resultRow, file.changes - 1});
    if (m_shown) {
        // Filtered: the file's rows lie together, but some may be hidden.
        const auto begin = std::find_if(m_shown->begin(), m_shown->end(), [&](const Place& place) {
            return place.resultRow == resultRow;
        });
        if (begin == m_shown->end())
            return;
        const auto end = std::find_if(begin, m_shown->end(), [&](const Place& place) {
            return place.resultRow != resultRow;
        });
        first = int(begin - m_shown->begin());
        last = int(end - m_shown->begin()) - 1;
    }
    if (first < 0 || last < first)
        last = first;
    if (first >= 0)
        emit dataChanged(index(first), index(std::max(first, last)));
}

void ReviewModel::setFilter(Filter filter, const QString& text)
{
    beginResetModel();
    m_shown.reset();
    m_shownChanges = 0;
    if (!text.trimmed().isEmpty()) {
        m_shown = filter == Filter::Paths ? shownByPaths(text) : shownByText(text);
        m_shownChanges = std::count_if(m_shown->begin(), m_shown->end(),
                                       [](const Place& place) { return place.change >= 0; });
    }
    endResetModel();
}

// Patterns are read from the folder all the files lie in, as the file list reads them from
// the folder a file was added from.
std::vector<ReviewModel::Place> ReviewModel::shownByPaths(const QString& text) const
{
    QStringList paths;
    for (const File& file : m_files)
        paths << m_results.at(file.resultRow).path;
    const QString folder = commonFolder(paths);
    const PatternRules patterns(splitPatterns(text));
    std::vector<Place> shown;
    for (const File& file : m_files) {
        if (!patterns.matches(m_results.at(file.resultRow).path.mid(folder.size())))
            continue;
        for (qsizetype change = -1; change < file.changes; ++change)
            shown.push_back({file.resultRow, change});
    }
    return shown;
}

// The files are shared among the cores, in runs of files next to one another, so that the
// rows come out in order.
std::vector<ReviewModel::Place> ReviewModel::shownByText(const QString& text) const
{
    const size_t parts = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::vector<Place>> found(parts);
    const auto search = [&](size_t part) {
        const qsizetype share = (m_changes + qsizetype(parts) - 1) / qsizetype(parts);
        for (const File& file : m_files) {
            if (size_t(file.changesBefore / std::max<qsizetype>(1, share)) == part)
                addLinesHolding(file, text, found[part]);
        }
    };
    std::vector<std::thread> helpers;
    for (size_t part = 1; part < parts; ++part)
        helpers.emplace_back(search, part);
    search(0);
    for (std::thread& helper : helpers)
        helper.join();
    std::vector<Place> shown;
    for (const std::vector<Place>& part : found)
        shown.insert(shown.end(), part.begin(), part.end());
    return shown;
}

// A change's line as the file holds it (every change of it undone) and as the save would
// write it (the changes taken made, those left out not), each whole: the changes of a line
// are shown together when either holds the text. The text is looked for once in each of the
// two texts, in the file's own bytes, so that a million changes are filtered without
// decoding their lines.
void ReviewModel::addLinesHolding(const File& file, const QString& text,
                                  std::vector<Place>& shown) const
{
    const FileResult& result = m_results.at(file.resultRow);
    // A text the file's encoding cannot hold is in none of its lines.
    const std::optional<QByteArray> encoded = encode(text, result.newText.encoding());
    if (!encoded || encoded->isEmpty() || !result.changes ||
        result.changes->encoding != result.newText.encoding())
        return;
    const EncodedText willBe = m_results.previewText(file.resultRow);
    const std::shared_ptr<const ChangeMap> changes = m_results.changesOf(file.resultRow);
    const int unit = unitSize(willBe.encoding());
    const qint64 length = encoded->size() / unit;
    const TextPlaces inWillBe(willBe.bytes(), *encoded, unit);
    const TextPlaces inWas(textWithoutChanges(willBe, *changes), *encoded, unit);
    const size_t fileRow = shown.size();
    qint64 previousEnd = 0;
    qint64 shift = 0; // how much further on the text as it was is, before the line
    for (qsizetype first = 0; first < file.changes;) {
        const ChangedLine line = changedLine(willBe, *changes, first, previousEnd);
        qint64 shiftAfter = shift;
        for (qsizetype change = first; change <= line.lastChange; ++change) {
            const ChangeSpan span = changes->spans[size_t(change)];
            shiftAfter += changes->oldBytes(span).size() / unit - (span.end - span.begin);
        }
        if (inWillBe.within(line.begin, line.end, length) ||
            inWas.within(line.begin + shift, line.end + shiftAfter, length)) {
            if (shown.size() == fileRow)
                shown.push_back({file.resultRow, -1});
            for (qsizetype change = first; change <= line.lastChange; ++change)
                shown.push_back({file.resultRow, change});
        }
        shift = shiftAfter;
        previousEnd = line.end;
        first = line.lastChange + 1;
    }
}
