// Our automaton against Hyperscan's literal mode on the same huge set list: time to build
// the matcher, time to find every occurrence in the text, memory, and the number of
// occurrences each finds (they must agree).
//
//   bench-matcher SETS_FILE TEXT_FILE ours|hyperscan
// One matcher a process, so that its memory is its own.
#include "matching/AhoCorasick.h"

#include <hs/hs.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <cstdio>
#include <set>
#include <sys/resource.h>

namespace
{

// Whole file as bytes; a missing or unreadable file ends the process with status 2, as a bad usage
// does.
QByteArray readAll(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(2);
    }
    return file.readAll();
}

// Peak resident size of this process so far, in KiB on Linux; because it only grows, a difference
// of two readings shows only growth past the earlier peak.
long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Figures {
    double buildMs = 0;
    double scanMs = 0;
    size_t occurrences = 0;
    long memoryKiB = 0;
};

// The views point into the pattern bytes without copying, so the patterns must outlive the
// automaton; building the views is counted in the build time.
Figures ours(const std::vector<QByteArray>& patterns, const QByteArray& text)
{
    const long before = peakKiB();
    QElapsedTimer clock;
    clock.start();
    std::vector<units::View<quint8>> views;
    for (const QByteArray& pattern : patterns)
        views.emplace_back(reinterpret_cast<const quint8*>(pattern.constData()),
                           size_t(pattern.size()));
    const AhoCorasick<quint8> automaton(views, size_t(4) << 20);
    Figures figures;
    figures.buildMs = double(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    // Each reported occurrence is counted; the pattern id and the position are ignored.
    automaton.scan(
        units::View<quint8>(reinterpret_cast<const quint8*>(text.constData()), size_t(text.size())),
        [&](std::uint32_t, size_t) { ++figures.occurrences; });
    figures.scanMs = double(clock.nsecsElapsed()) / 1e6;
    // Growth of the peak during build and scan; the text was read before, so its bytes are not
    // counted.
    figures.memoryKiB = peakKiB() - before;
    return figures;
}

Figures hyperscan(const std::vector<QByteArray>& patterns, const QByteArray& text)
{
    const long before = peakKiB();
    QElapsedTimer clock;
    clock.start();
    std::vector<const char*> expressions;
    std::vector<size_t> lengths;
    // Every pattern gets flags 0 and its own index as id, so ids run from 0 to n-1 in the sorted
    // order of the set.
    std::vector<unsigned> flags(patterns.size(), 0);
    std::vector<unsigned> ids;
    for (size_t i = 0; i < patterns.size(); ++i) {
        expressions.push_back(patterns[i].constData());
        lengths.push_back(size_t(patterns[i].size()));
        ids.push_back(unsigned(i));
    }
    hs_database_t* database = nullptr;
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(), lengths.data(),
                             unsigned(patterns.size()), HS_MODE_BLOCK, nullptr, &database,
                             &error) != HS_SUCCESS) {
        std::fprintf(stderr, "hyperscan: %s\n", error->message);
        std::exit(2);
    }
    hs_scratch_t* scratch = nullptr;
    // Scratch allocation is counted in the build time, beside compilation.
    hs_alloc_scratch(database, &scratch);
    Figures figures;
    figures.buildMs = double(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    // The callback returns 0 so scanning goes on to the end, since a nonzero return would stop it;
    // its context is the occurrence count.
    hs_scan(
        database, text.constData(), unsigned(text.size()), 0, scratch,
        [](unsigned, unsigned long long, unsigned long long, unsigned, void* context) {
            ++*static_cast<size_t*>(context);
            return 0;
        },
        &figures.occurrences);
    figures.scanMs = double(clock.nsecsElapsed()) / 1e6;
    figures.memoryKiB = peakKiB() - before;
    // Freed only after the memory figure has been taken.
    hs_free_scratch(scratch);
    hs_free_database(database);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench-matcher SETS_FILE TEXT_FILE ours|hyperscan\n");
        return 2;
    }
    // A set drops repeated find texts and sorts them, so both matchers get the same distinct list;
    // each line is trimmed and cut at its first comma, so "  cat,dog\r" gives "cat", and lines
    // with an empty find are skipped.
    std::set<QByteArray> distinct;
    for (const QByteArray& line : readAll(argv[1]).split('\n')) {
        const QByteArray find = line.trimmed().split(',').value(0);
        if (!find.isEmpty())
            distinct.insert(find);
    }
    const std::vector<QByteArray> patterns(distinct.begin(), distinct.end());
    const QByteArray text = readAll(argv[2]);
    // Any third argument other than "ours" runs Hyperscan.
    const bool isOurs = QByteArray(argv[3]) == "ours";
    const Figures figures = isOurs ? ours(patterns, text) : hyperscan(patterns, text);
    std::printf("%-20s %9zu %10.1f %10.1f %12zu %12ld\n",
                isOurs ? "ours (AhoCorasick)" : "Hyperscan literal", patterns.size(),
                figures.buildMs, figures.scanMs, figures.occurrences, figures.memoryKiB);
    return 0;
}
