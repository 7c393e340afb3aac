#include "results/PreviewRows.h"

#include <QRandomGenerator>
#include <QTest>

namespace
{

// Every row's text, without its line end, indexed with a first piece of `firstUnits`.
QStringList rowsOf(const EncodedText& text, qsizetype firstUnits = 1 << 18)
{
    PreviewRows rows;
    rows.reset(text, firstUnits);
    QStringList shown;
    const int size = unitSize(text.encoding());
    for (qsizetype row = 0; rows.rowExists(row); ++row) {
        const PreviewRows::Span span = rows.rowSpan(row);
        QString line = decode(
            QByteArrayView(text.bytes()).sliced(span.begin * size, (span.end - span.begin) * size),
            text.encoding());
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        shown << line;
    }
    return shown;
}

EncodedText encoded(const QString& text, Encoding encoding)
{
    return *EncodedText::fromString(text, encoding);
}

} // namespace

// Where a text's lines and rows are, found without any widget.
class TestPreviewRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // CR LF, a lone CR (old Macs) and a lone LF each end a line, in every encoding.
    void everyKindOfLineEndEndsALine()
    {
        const QString text = QStringLiteral("mac\rmac\r\rdos\r\nunix\n\r\nend\r");
        const QStringList expected = {"mac", "mac", "", "dos", "unix", "", "end"};
        for (Encoding encoding :
             {Encoding::Utf8, Encoding::Windows1252, Encoding::Utf16LE, Encoding::Utf16BE})
            QCOMPARE(rowsOf(encoded(text, encoding)), expected);
        QCOMPARE(rowsOf(encoded("", Encoding::Utf8)), QStringList{""});
        QCOMPARE(rowsOf(encoded("ends with a line feed\n", Encoding::Utf8)),
                 QStringList{"ends with a line feed"});
    }

    // Line ends of every kind at every offset of a long text, which is indexed 64 bytes at a
    // time, and in pieces whose ends fall anywhere (a CR LF across one among them).
    void lineEndsAnywhereInALongText()
    {
        QRandomGenerator random(8);
        const QStringList pieces = {"a", "\u00E9", "\r", "\n", "\r\n"};
        QString text;
        for (int i = 0; i < 20000; ++i)
            text += pieces[random.bounded(int(pieces.size()))];
        QString lines = text;
        lines.replace("\r\n", "\n").replace(u'\r', u'\n');
        QStringList expected = lines.split(u'\n');
        if (expected.size() > 1 && expected.last().isEmpty())
            expected.removeLast();
        for (Encoding encoding : {Encoding::Utf8, Encoding::Windows1252, Encoding::Utf16LE})
            for (qsizetype first : {qsizetype(1), qsizetype(777), qsizetype(1) << 18})
                QCOMPARE(rowsOf(encoded(text, encoding), first), expected);
    }

    // A line longer than a row is cut into rows, never inside a character.
    void longLinesAreCutBetweenCharacters()
    {
        // 1023 ASCII letters then two-byte characters: the first row boundary falls inside
        // the first "é" and moves back before it.
        const QString line = QString(1023, 'x') + QString(1500, QChar(0xE9));
        const QStringList shown = rowsOf(encoded(line + "\nnext", Encoding::Utf8));
        QCOMPARE(shown.size(), 5);
        QCOMPARE(shown[0], QString(1023, 'x'));
        QCOMPARE(shown.mid(0, 4).join(QString()), line);
        QCOMPARE(shown[4], QStringLiteral("next"));
        const QString pair = QString(1023, 'y') + QStringLiteral("\U0001F600z");
        for (Encoding encoding : {Encoding::Utf16LE, Encoding::Utf16BE})
            QCOMPARE(rowsOf(encoded(pair, encoding)),
                     (QStringList{QString(1023, 'y'), QStringLiteral("\U0001F600z")}));
    }

    // Rows are found from units and back, a row asked for before its line is indexed is
    // indexed then, and the estimate of the rows grows to the count as the rest is indexed.
    void rowsAreIndexedAsTheyAreNeeded()
    {
        QByteArray bytes;
        for (int line = 0; line < 100'000; ++line)
            bytes += QByteArray(line < 1000 ? 10 : 100, 'x') + '\n';
        PreviewRows rows;
        rows.reset(EncodedText(bytes, Encoding::Windows1252), 1 << 10);
        QVERIFY(!rows.indexed());
        QVERIFY(rows.estimatedRowCount() != 100'001);
        const qsizetype lastLine = bytes.size() - 101;
        QCOMPARE(rows.rowOfUnit(lastLine), 99'999);
        QCOMPARE(rows.rowSpan(99'999).begin, lastLine);
        while (!rows.indexed())
            rows.indexNextPiece();
        QCOMPARE(rows.estimatedRowCount(), rows.rowCount());
        QCOMPARE(rows.rowCount(), 100'000);
        QCOMPARE(rows.longestRow(), 101);
    }

    // Screen readers count characters as UTF-16 does: a four-byte UTF-8 character is two.
    void charactersAreCountedAsScreenReadersCountThem()
    {
        PreviewRows rows;
        rows.reset(encoded(QStringLiteral("a\u00E9\U0001F600b"), Encoding::Utf8), 1 << 18);
        QCOMPARE(rows.charactersIn(0, rows.units()), 5);
        QCOMPARE(rows.unitOfCharacter(4), 7);
        QCOMPARE(rows.unitOfCharacter(2), 3);
        QCOMPARE(rows.unitOfCharacter(3), 3); // the second half of the pair: the same unit
    }
};

QTEST_GUILESS_MAIN(TestPreviewRows)
#include "TestPreviewRows.moc"
