#include "batch/UnifiedDiff.h"

#include <QString>
#include <QStringView>
#include <algorithm>
#include <vector>

namespace
{

using Lines = std::vector<QStringView>;

// Lines with their line feeds; the last one may have none.
Lines splitLines(const QString& text)
{
    Lines lines;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(u'\n', start);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        lines.push_back(QStringView(text).mid(start, next - start));
        start = next;
    }
    return lines;
}

enum class Op : char { Keep = ' ', Remove = '-', Add = '+' };

struct Edit {
    Op op;
    size_t before; // line index in the old text (Keep, Remove)
    size_t after;  // line index in the new text (Keep, Add)
};

// Past this many differences the changed middle is shown as removed and added whole: the
// diff stays correct, and its cost stays bounded.
constexpr size_t MaxDifferences = 2000;

// Myers' shortest edit script between a[0..n) and b[0..m), or nothing when it is longer
// than MaxDifferences.
bool shortestEdits(const Lines& a, size_t aBegin, size_t n, const Lines& b, size_t bBegin, size_t m,
                   std::vector<Edit>& edits)
{
    const long offset = long(std::min(n + m, MaxDifferences)) + 1;
    std::vector<long> v(size_t(2 * offset + 1), 0);
    std::vector<std::vector<long>> trace;
    for (long d = 0; d < offset; ++d) {
        trace.push_back(v);
        for (long k = -d; k <= d; k += 2) {
            long x = (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]))
                         ? v[size_t(offset + k + 1)]
                         : v[size_t(offset + k - 1)] + 1;
            long y = x - k;
            while (x < long(n) && y < long(m) && a[aBegin + size_t(x)] == b[bBegin + size_t(y)])
                ++x, ++y;
            v[size_t(offset + k)] = x;
            if (x < long(n) || y < long(m))
                continue;
            // Walk back through the saved rows to collect the script.
            std::vector<Edit> reversed;
            for (long back = d; back > 0; --back) {
                const std::vector<long>& row = trace[size_t(back)];
                const long kk = x - y;
                const bool down = kk == -back || (kk != back && row[size_t(offset + kk - 1)] <
                                                                    row[size_t(offset + kk + 1)]);
                const long previousK = down ? kk + 1 : kk - 1;
                const long previousX = row[size_t(offset + previousK)];
                const long previousY = previousX - previousK;
                while (x > previousX && y > previousY) {
                    --x, --y;
                    reversed.push_back({Op::Keep, aBegin + size_t(x), bBegin + size_t(y)});
                }
                if (down)
                    reversed.push_back({Op::Add, aBegin + size_t(x), bBegin + size_t(--y)});
                else
                    reversed.push_back({Op::Remove, aBegin + size_t(--x), bBegin + size_t(y)});
            }
            while (x > 0 && y > 0) {
                --x, --y;
                reversed.push_back({Op::Keep, aBegin + size_t(x), bBegin + size_t(y)});
            }
            edits.insert(edits.end(), reversed.rbegin(), reversed.rend());
            return true;
        }
    }
    return false;
}

std::vector<Edit> editScript(const Lines& a, const Lines& b)
{
    size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    std::vector<Edit> edits;
    for (size_t i = 0; i < prefix; ++i)
        edits.push_back({Op::Keep, i, i});
    const size_t n = a.size() - prefix - suffix;
    const size_t m = b.size() - prefix - suffix;
    // Replacements usually change lines in place; then line i simply became line i.
    if (n == m) {
        for (size_t i = prefix; i < prefix + n;) {
            if (a[i] == b[i]) {
                edits.push_back({Op::Keep, i, i});
                ++i;
                continue;
            }
            size_t end = i;
            while (end < prefix + n && a[end] != b[end])
                ++end;
            for (size_t k = i; k < end; ++k)
                edits.push_back({Op::Remove, k, i});
            for (size_t k = i; k < end; ++k)
                edits.push_back({Op::Add, end, k});
            i = end;
        }
    } else if (!shortestEdits(a, prefix, n, b, prefix, m, edits)) {
        for (size_t i = prefix; i < prefix + n; ++i)
            edits.push_back({Op::Remove, i, prefix});
        for (size_t j = prefix; j < prefix + m; ++j)
            edits.push_back({Op::Add, prefix + n, j});
    }
    for (size_t i = 0; i < suffix; ++i)
        edits.push_back({Op::Keep, a.size() - suffix + i, b.size() - suffix + i});
    return edits;
}

QString range(size_t first, size_t count)
{
    // A range of no lines names the line before it.
    const size_t start = count == 0 ? first : first + 1;
    return count == 1 ? QString::number(start)
                      : QString::number(start) + u',' + QString::number(count);
}

void appendLine(QString& out, Op op, QStringView line)
{
    out += QChar(char16_t(op));
    out += line;
    if (!line.endsWith(u'\n'))
        out += QStringLiteral("\n\\ No newline at end of file\n");
}

void appendHunk(QString& out, const std::vector<Edit>& edits, size_t begin, size_t end,
                const Lines& a, const Lines& b)
{
    size_t removed = 0;
    size_t added = 0;
    for (size_t i = begin; i < end; ++i) {
        removed += edits[i].op != Op::Add;
        added += edits[i].op != Op::Remove;
    }
    out += QStringLiteral("@@ -") + range(edits[begin].before, removed) + QStringLiteral(" +") +
           range(edits[begin].after, added) + QStringLiteral(" @@\n");
    for (size_t i = begin; i < end; ++i)
        appendLine(out, edits[i].op,
                   edits[i].op == Op::Add ? b[edits[i].after] : a[edits[i].before]);
}

} // namespace

QByteArray unifiedDiff(QByteArrayView beforeBytes, QByteArrayView afterBytes,
                       QByteArrayView beforeName, QByteArrayView afterName)
{
    if (beforeBytes == afterBytes)
        return {};
    // Latin-1 gives every byte a character of its own, so the lines go back byte for byte.
    const QString before = QString::fromLatin1(beforeBytes);
    const QString after = QString::fromLatin1(afterBytes);
    const Lines a = splitLines(before);
    const Lines b = splitLines(after);
    const std::vector<Edit> edits = editScript(a, b);
    constexpr size_t Context = 3;
    QString hunks;
    size_t i = 0;
    while (i < edits.size()) {
        while (i < edits.size() && edits[i].op == Op::Keep)
            ++i;
        if (i == edits.size())
            break;
        // A hunk takes in the next change while fewer than two contexts of kept lines
        // separate them.
        size_t lastChange = i;
        for (size_t j = i; j < edits.size() && j - lastChange <= 2 * Context; ++j) {
            if (edits[j].op != Op::Keep)
                lastChange = j;
        }
        const size_t begin = i >= Context ? i - Context : 0;
        const size_t end = std::min(edits.size(), lastChange + 1 + Context);
        appendHunk(hunks, edits, begin, end, a, b);
        i = end;
    }
    return "--- " + beforeName.toByteArray() + "\n+++ " + afterName.toByteArray() + '\n' +
           hunks.toLatin1();
}
