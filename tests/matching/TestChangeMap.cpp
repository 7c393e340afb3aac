/*
 * Checks ChangeMap and leaveOutChanges in each encoding that addEncodingRows gives. One test
 * applies random find/replace sets to random texts with changes recorded, leaves out a random
 * subset of the spans, and compares the text with one built from the reference replacement's
 * changes. The other appends a hundred thousand spans, with a finish in the middle, then checks
 * that each reads back, that firstEndingAfter finds the right index, and that old texts are stored
 * once per kind.
 */
#include "matching/ChangeMap.h"
#include "matching/PreparedSets.h"
#include "testsupport/RandomSets.h"
#include "testsupport/ReferenceReplacement.h"

#include <QTest>
#include <set>
#include <tuple>

// Where a text changed, and what leaving changes out gives back.
class TestChangeMap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Changes left out give back exactly what they replaced (also where a later set changed
    // what an earlier one put in), and the rest stays as the sets made it: as the reference
    // has it, in every encoding.
    void leftOutChangesGiveBackWhatTheyReplaced_data() { addEncodingRows(); }

    void leftOutChangesGiveBackWhatTheyReplaced()
    {
        QFETCH(Encoding, encoding);
        QFETCH(QString, start);
        QRandomGenerator random(8122026);
        int leftOutChanges = 0;
        for (int round = 0; round < 3000; ++round) {
            const QString text = start + randomText(random, 30);
            const FindReplaceSets sets = randomSets(random, text);
            const auto input = EncodedText::fromString(text, encoding);
            // A text the encoding cannot hold has no input to test.
            if (!input)
                continue;
            const ReplacementOutcome outcome = PreparedSets(sets).apply(*input, true);
            // Without a change or a representable result there are no spans to leave out.
            if (!outcome.changed || !outcome.representable)
                continue;
            std::vector<char> leftOut(outcome.changes->spans.size());
            for (char& out : leftOut)
                out = char(random.bounded(2));
            ChangeMap shown;
            const EncodedText result =
                leaveOutChanges(outcome.text, *outcome.changes, leftOut, shown);

            std::vector<char> matched;
            const QString newText = referenceApply(text, sets, matched);
            const std::vector<ReferenceChange> changes = referenceChanges(text, sets);
            QString expected;
            qsizetype copied = 0;
            // Relies on reference change i being span i. For example, "ab" with a replaced by X
            // gives "Xb" and a change [0,1); leaving it out copies nothing, adds "a", then adds
            // "b" from offset 1, giving "ab".
            for (size_t i = 0; i < changes.size(); ++i) {
                expected += newText.mid(copied, changes[i].begin - copied);
                expected += leftOut[i]
                                ? changes[i].oldText
                                : newText.mid(changes[i].begin, changes[i].end - changes[i].begin);
                copied = changes[i].end;
                // The count shows that the random mask really left changes out.
                leftOutChanges += leftOut[i];
            }
            expected += newText.mid(copied);
            if (result.toString() != expected)
                QFAIL(qPrintable(roundText(round, text, sets).toHtmlEscaped() + " got " +
                                 result.toString().toHtmlEscaped() + " expected " +
                                 expected.toHtmlEscaped() + " mask " +
                                 QString::number(leftOut.size()) + " ref " +
                                 QString::number(changes.size())));
            // All left out, the text is the file's own bytes again.
            std::fill(leftOut.begin(), leftOut.end(), 1);
            // Leaving every change out must give back the input's bytes exactly.
            QCOMPARE(leaveOutChanges(outcome.text, *outcome.changes, leftOut, shown).bytes(),
                     input->bytes());
            QCOMPARE(shown.spans.size(), outcome.changes->spans.size());
        }
        QVERIFY(leftOutChanges > 500);
    }

    // Spans are kept as a begin and a shared kind: each reads back as it was put in, kinds
    // that differ in one thing only stay apart, and begins past 4 Gi units keep their high
    // part.
    void changeSpansReadBackAsWritten()
    {
        QRandomGenerator random(8122027);
        // UTF-16 little-endian, so each old text is stored as two bytes per character.
        ChangeMap map{{}, Encoding::Utf16LE};
        std::vector<ChangeSpan> written;
        std::vector<QByteArray> writtenOld;
        qint64 at = 0;
        for (int i = 0; i < 100000; ++i) {
            // One step in three jumps by a multiple of 2^32, so that begins past 32 bits occur.
            at += random.bounded(3) == 0 ? qint64(random.bounded(3)) << 32 : random.bounded(4);
            const qint64 length = random.bounded(8);
            QByteArray old;
            for (int length = random.bounded(4); length > 0; --length)
                old += "ab"[random.bounded(2)];
            const QByteArray oldUtf16(reinterpret_cast<const char*>(QString(old).utf16()),
                                      old.size() * 2);
            const auto firstSet = quint32(random.bounded(40));
            const auto lastSet = firstSet + quint32(random.bounded(4));
            const bool leftOut = random.bounded(2);
            // Finishing halfway and appending again tests that spans written after a finish still
            // read back.
            if (i == 50000)
                map.spans.finish(); // and appended to again
            map.spans.append(at, at + length, oldUtf16, 2, firstSet, lastSet, leftOut);
            // The fields written as zero are not compared below.
            written.push_back({at, at + length, 0, 0, firstSet, lastSet, leftOut});
            writtenOld.push_back(old);
            at += length;
        }
        map.spans.finish();
        QCOMPARE(map.spans.size(), written.size());
        for (size_t i = 0; i < written.size(); ++i) {
            const ChangeSpan span = map.spans[i];
            const ChangeSpan& expected = written[i];
            QVERIFY2(span.begin == expected.begin && span.end == expected.end &&
                         span.firstSet == expected.firstSet && span.lastSet == expected.lastSet &&
                         span.leftOut == expected.leftOut &&
                         map.oldText(span) == QString(writtenOld[i]),
                     qPrintable(QString::number(i)));
        }
        // The expected index is the first span that ends after the probe, or an empty span lying
        // exactly at it.
        const qint64 probe = written[10000].begin;
        const auto expected = std::find_if(written.begin(), written.end(), [&](const auto& span) {
            return span.end > probe || (span.end == probe && span.begin == probe);
        });
        QCOMPARE(map.firstEndingAfter(probe), size_t(expected - written.begin()));
        // A kind is a length, an old text and a set range; each distinct kind adds its old text's
        // UTF-16 bytes once.
        std::set<std::tuple<qint64, QByteArray, quint32, quint32>> kinds;
        qsizetype kept = 0;
        for (size_t i = 0; i < written.size(); ++i) {
            const ChangeSpan& span = written[i];
            if (kinds.insert({span.end - span.begin, writtenOld[i], span.firstSet, span.lastSet})
                    .second)
                kept += writtenOld[i].size() * 2;
        }
        QCOMPARE(map.spans.oldTexts().size(), kept); // once a kind
    }
};

QTEST_GUILESS_MAIN(TestChangeMap)
#include "TestChangeMap.moc"
