#include "text/Utf8Validation.h"

#include <QRandomGenerator>
#include <QTest>

namespace
{

// Bytes that stand at the edges of the ranges that decide validity.
const QByteArray EdgeBytes = QByteArray::fromHex("00417f808f909fa0bfc0c1c2dfe0edeff0f4f5ff");

// Both ways must give the same answer; the scalar way is the one the rules are written in.
void compareWays(const QByteArray& bytes)
{
    const bool scalar = utf8::isValidScalar(bytes);
    if (utf8::isValidVectorised(bytes) != scalar || isValidUtf8(bytes) != scalar)
        QFAIL(qPrintable("they differ on " + bytes.toHex(' ')));
}

} // namespace

class TestUtf8Validation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!utf8::hasVectorisedValidation())
            qWarning("This processor has no AVX2: only the scalar way runs here.");
    }

    // Valid text, and each way a byte sequence breaks UTF-8, alone and on either side of
    // every 32-byte block boundary.
    void everyKindOfBrokenSequenceIsFoundWhereverItLies()
    {
        const QList<QPair<QByteArray, bool>> cases = {
            {"plain text", true},
            {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
            {"\xef\xbb\xbfwith a byte-order mark", true},
            {"caf\xe9", false},          // Windows-1252
            {"\xc0\x80", false},         // overlong NUL
            {"\xe0\x9f\xbf", false},     // overlong three bytes
            {"\xed\xa0\x80", false},     // a surrogate
            {"\xf4\x90\x80\x80", false}, // above U+10FFFF
            {"\xf0\x9f\x98", false},     // cut short at the end
            {"\x80", false},             // a lone continuation
        };
        for (const auto& [bytes, valid] : cases) {
            // Alone, and at every place around the 32-byte boundaries of a longer text.
            QCOMPARE(isValidUtf8(bytes), valid);
            for (int at = 0; at < 70; ++at) {
                QByteArray text(100, 'x');
                text.replace(at, bytes.size(), bytes);
                QCOMPARE(isValidUtf8(text), valid);
                QCOMPARE(isValidUtf8(text.left(at + bytes.size())), valid);
            }
        }
    }

    // Long texts, where the way checks now and then for an error it has seen: characters that
    // straddle every block boundary are not errors, wherever the text lies in memory; a
    // wrong byte far in is one.
    void longTextsWithCharactersAcrossEveryBoundary()
    {
        for (const QByteArray& character :
             {QByteArray("\xC3\xA9"), QByteArray("\xE2\x82\xAC"), QByteArray("\xF0\x9F\x98\x80")}) {
            for (int lead = 0; lead < 4; ++lead) {
                const QByteArray text = QByteArray(lead, 'a') + character.repeated(300000);
                QVERIFY(isValidUtf8(text));
                QVERIFY(utf8::isValidScalar(text));
                QByteArray broken = text;
                broken[broken.size() - 1000] = 'x'; // a continuation byte gone
                QVERIFY(!isValidUtf8(broken));
            }
        }
    }

    // Every lead byte with every second byte and the edge bytes after them, at every offset
    // in a block, and texts of random characters with random bytes among them.
    void theVectorisedWayAgreesWithTheScalarWay()
    {
        if (!utf8::hasVectorisedValidation())
            QSKIP("no AVX2 on this processor");
        int offset = 0;
        for (int lead = 0x80; lead <= 0xFF; ++lead) {
            for (int second = 0; second <= 0xFF; ++second) {
                for (char third : EdgeBytes) {
                    for (char fourth : EdgeBytes) {
                        QByteArray text(64, 'a');
                        const char sequence[] = {char(lead), char(second), third, fourth};
                        text.replace(offset, 4, sequence, 4);
                        compareWays(text);
                        offset = (offset + 1) % 60;
                    }
                }
            }
        }
        QRandomGenerator random(1);
        const QList<QByteArray> pieces = {
            "a",  "\xc3\xa9",     "\xe2\x82\xac",    "\xf0\x9f\x98\x80",
            "\n", "\xed\x9f\xbf", "\xf4\x8f\xbf\xbf"};
        for (int round = 0; round < 20000; ++round) {
            QByteArray text;
            for (int i = random.bounded(400); i > 0; --i)
                text += pieces[random.bounded(int(pieces.size()))];
            if (round % 2 && !text.isEmpty())
                text[random.bounded(int(text.size()))] = char(random.bounded(256));
            compareWays(text);
        }
    }
};

QTEST_GUILESS_MAIN(TestUtf8Validation)
#include "TestUtf8Validation.moc"
