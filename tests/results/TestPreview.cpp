#include "results/TextPreview.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTest>

namespace
{

EncodedText utf8(const QString& text)
{
    return EncodedText(text.toUtf8(), Encoding::Utf8);
}

QStringList rows(const TextPreview& preview)
{
    QStringList result;
    for (qsizetype row = 0; row < preview.rowCount(); ++row)
        result << preview.rowText(row);
    return result;
}

} // namespace

class TestPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linesBecomeRowsWithoutTheirLineEnds()
    {
        TextPreview preview;
        preview.setText(utf8("one\r\ntwo\n\nthree"));
        QCOMPARE(rows(preview), QStringList({"one", "two", "", "three"}));
        preview.setText(utf8("ends with a line feed\n"));
        QCOMPARE(rows(preview), QStringList({"ends with a line feed"}));
        preview.clear();
        QCOMPARE(preview.rowCount(), 1);
        QCOMPARE(preview.rowText(0), QString());
    }

    // CR LF, a lone CR (old Macs) and a lone LF each break a line; the text stays as it is.
    void everyKindOfLineEndBreaksALine()
    {
        const QString text = QStringLiteral("mac\rmac\r\rdos\r\nunix\n\r\nend\r");
        const QStringList expected = {"mac", "mac", "", "dos", "unix", "", "end"};
        for (Encoding encoding : {Encoding::Windows1252, Encoding::Utf16LE, Encoding::Utf16BE}) {
            TextPreview preview;
            preview.setText(*EncodedText::fromString(text, encoding));
            QCOMPARE(rows(preview), expected);
            QCOMPARE(preview.toPlainText(), text);
        }
    }

    // Screen readers get the text itself, not an empty filler.
    void screenReadersCanReadTheText()
    {
        TextPreview preview;
        preview.setAccessibleName("Preview");
        preview.setText(
            *EncodedText::fromString(QStringLiteral("caf\u00E9\r\nline"), Encoding::Utf16BE));
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&preview);
        QVERIFY(reader && reader->textInterface());
        QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("Preview"));
        QVERIFY(reader->state().readOnly);
        QCOMPARE(reader->textInterface()->characterCount(), 10);
        QCOMPARE(reader->textInterface()->text(0, 4), QStringLiteral("caf\u00E9"));
        QCOMPARE(reader->text(QAccessible::Value), QStringLiteral("caf\u00E9\r\nline"));
        preview.setText(utf8("next"));
        QCOMPARE(reader->textInterface()->text(0, -1), QStringLiteral("next"));
    }

    void longLinesAreCutIntoRowsBetweenCharacters()
    {
        TextPreview preview;
        // 1023 ASCII letters then two-byte characters: the first row boundary falls inside
        // the first "é" and moves back before it.
        const QString line = QString(1023, 'x') + QString(1500, QChar(0xE9));
        preview.setText(utf8(line + "\nnext"));
        QCOMPARE(preview.rowCount(), 5);
        QCOMPARE(preview.rowText(0), QString(1023, 'x'));
        QCOMPARE(rows(preview).mid(0, 4).join(QString()), line);
        QCOMPARE(preview.rowText(4), QStringLiteral("next"));
    }

    void utf16TextKeepsSurrogatePairsTogether()
    {
        const QString line =
            QString(1023, 'y') + QStringLiteral("\U0001F600") + QStringLiteral("z");
        for (Encoding encoding : {Encoding::Utf16LE, Encoding::Utf16BE}) {
            TextPreview preview;
            preview.setText(*EncodedText::fromString(line, encoding));
            QCOMPARE(preview.rowCount(), 2);
            QCOMPARE(preview.rowText(1), QStringLiteral("\U0001F600z"));
        }
    }

    void aFiftyMegabyteLineScrollsToItsEnd()
    {
        QByteArray line(50 << 20, 'w');
        line.replace(line.size() - 4, 4, "last");
        TextPreview preview;
        preview.resize(400, 300);
        preview.show();
        preview.setText(EncodedText(line, Encoding::Windows1252));
        QCOMPARE(preview.rowCount(), (50 << 20) / TextPreview::RowUnits);
        QTest::keyClick(&preview, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(preview.verticalScrollBar()->value(), preview.verticalScrollBar()->maximum());
        QVERIFY(preview.rowText(preview.rowCount() - 1).endsWith("last"));
        // The preview shares the text's bytes instead of copying them.
        QCOMPARE(line.isDetached(), false);
    }
};

QTEST_MAIN(TestPreview)
#include "TestPreview.moc"
