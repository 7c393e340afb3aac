#pragma once

#include "matching/FindReplaceSet.h"
#include "matching/PreparedSets.h"
#include "text/EncodedText.h"
#include "text/Encoding.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QTest>

// Random texts and sets for checking the engine against the reference, and the encodings it
// is checked in.

// Pieces chosen so that random texts and sets overlap, chain and straddle line ends often.
inline const QStringList Pieces = {"a",      "b",      "ab",         "ba", "\n", "\r\n",
                                   "\u00E9", "\u20AC", "\U0001F600", "aa", "x",  " "};

inline QString randomText(QRandomGenerator& random, int maxPieces)
{
    QString text;
    const int count = random.bounded(maxPieces + 1);
    for (int i = 0; i < count; ++i)
        text += Pieces[random.bounded(int(Pieces.size()))];
    return text;
}

// A piece of the text that does not split a surrogate pair: outside UTF-16 files the engine
// matches whole characters.
inline QString wholeCharacters(const QString& text, qsizetype from, qsizetype length)
{
    if (from > 0 && text[from].isLowSurrogate())
        --from;
    qsizetype end = std::min(text.size(), from + length);
    if (end < text.size() && text[end].isLowSurrogate())
        ++end;
    return text.mid(from, end - from);
}

inline FindReplaceSets randomSets(QRandomGenerator& random, const QString& text)
{
    FindReplaceSets sets;
    const int count = random.bounded(14);
    for (int i = 0; i < count; ++i) {
        QString find = randomText(random, 2);
        // Often a piece of the text itself, so that many sets do match.
        if (random.bounded(2) && !text.isEmpty()) {
            const int from = random.bounded(int(text.size()));
            find = wholeCharacters(text, from, random.bounded(1, 4));
        }
        QString replace = randomText(random, 3);
        if (random.bounded(4) == 0)
            replace = find + randomText(random, 1); // contains its own find text
        sets.append({find, replace});
    }
    return sets;
}

// A random round, for a failure's message: its text and its sets.
inline QString roundText(int round, const QString& text, const FindReplaceSets& sets)
{
    QString description = "round " + QString::number(round) + " text " + text;
    for (const auto& set : sets)
        description +=
            " [" + set.find + "->" + set.replace + (set.wholeWords ? " w" : "") +
            (set.ignoreCase ? " i" : "") + (set.keepCase ? " k" : "") +
            (set.allSpellings ? " s" : "") +
            (set.spellingKinds != AllSpellingKinds ? " kinds " + QString::number(set.spellingKinds)
                                                   : QString()) +
            "]";
    return description;
}

// Rows of a data-driven test: "encoding" and "start" (what each text starts with).
inline void addEncodingRows()
{
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QString>("start");
    QTest::newRow("Windows-1252") << Encoding::Windows1252 << QString();
    QTest::newRow("UTF-8") << Encoding::Utf8 << QString();
    QTest::newRow("UTF-8 with BOM") << Encoding::Utf8 << QStringLiteral("\uFEFF");
    QTest::newRow("UTF-16 LE") << Encoding::Utf16LE << QString();
    QTest::newRow("UTF-16 BE") << Encoding::Utf16BE << QString();
}

// Every way of matching: as the chooser picks them, with an automaton whose states are all
// sparse but the root, by segments given up part way for the plain way, never in one pass;
// and each way forced, taken wherever the sets allow it (the plain way always).
inline const QList<std::pair<const char*, MatchingLimits>> MatchingWays = {
    {"usual", MatchingLimits()},
    {"sparse automaton", MatchingLimits{0, 1e18}},
    {"given up", MatchingLimits{size_t(4) << 20, 0.7}},
    {"no one pass", MatchingLimits{size_t(4) << 20, 2.0, false}},
    {"plain", MatchingLimits{.forcedWay = MatchingWay::Chain}},
    {"one search", MatchingLimits{.forcedWay = MatchingWay::OneSearch}},
    {"one pass", MatchingLimits{.forcedWay = MatchingWay::OnePass}},
    {"segments", MatchingLimits{.segmentWorkInPasses = 1e18, .forcedWay = MatchingWay::Segments}},
};

// The pieces an encoding can hold, so that few random texts are passed over.
inline QStringList piecesHeldBy(const QStringList& pieces, Encoding encoding)
{
    QStringList usable;
    for (const QString& piece : pieces) {
        if (EncodedText::fromString(piece, encoding))
            usable << piece;
    }
    return usable;
}

// Up to `most` pieces, each chosen at random.
inline QString randomPieces(QRandomGenerator& random, const QStringList& pieces, int most)
{
    QString text;
    for (int i = random.bounded(most + 1); i > 0; --i)
        text += pieces[random.bounded(int(pieces.size()))];
    return text;
}
