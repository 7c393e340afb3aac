#include "matching/PreparedSets.h"
#include "results/ResultsModel.h"
#include "results/TextPreview.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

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

// A text with its changes, as a run hands them to the preview.
ReplacementOutcome replaced(const QString& text, Encoding encoding, const FindReplaceSets& sets)
{
    return PreparedSets(sets).apply(*EncodedText::fromString(text, encoding), true);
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

    // Each change is painted where its text is drawn, after tabs and characters of several
    // bytes; a deletion is a narrow mark; resting the mouse on one describes it.
    void changesAreHighlightedWhereTheyStand()
    {
        const FindReplaceSets sets = {{"colour", "color"}, {"grey ", ""}, {"color", "hue"}};
        const QString text = QStringLiteral("caf\u00E9\tcolour grey sky\n\u20AC grey end");
        for (Encoding encoding : {Encoding::Utf8, Encoding::Utf16BE, Encoding::Windows1252}) {
            const ReplacementOutcome outcome = replaced(text, encoding, sets);
            TextPreview preview;
            preview.resize(600, 200);
            preview.show();
            QVERIFY(QTest::qWaitForWindowExposed(&preview));
            preview.setText(outcome.text, outcome.changes);
            const QFontMetrics metrics = preview.fontMetrics();
            const std::optional<QRect> hue = preview.changeRect(0);
            QVERIFY(hue);
            QCOMPARE(hue->left(), 4 + metrics.horizontalAdvance(QStringLiteral("caf\u00E9    ")));
            QCOMPARE(hue->width(), metrics.horizontalAdvance("hue"));
            const std::optional<QRect> firstDeletion = preview.changeRect(1);
            QVERIFY(firstDeletion);
            QVERIFY(firstDeletion->width() <= 2);
            QCOMPARE(preview.changeRect(2)->top(), hue->bottom() + 1);
            QVERIFY(!preview.changeRect(3));

            // Painted: the highlight's colour inside, the base colour just before it.
            const QImage shown = preview.viewport()->grab().toImage();
            const QPoint inside(hue->left() + 1, hue->top() + 1);
            QVERIFY(shown.pixelColor(inside) != shown.pixelColor(4, hue->top() + 1));

            ResultsModel model;
            model.setSets(sets);
            preview.describeChange = [&](const ChangeMap& changes, const ChangeSpan& span) {
                return model.changeDescription(changes, span);
            };
            QHelpEvent help(QEvent::ToolTip, hue->center(),
                            preview.viewport()->mapToGlobal(hue->center()));
            QApplication::sendEvent(preview.viewport(), &help);
            QCOMPARE(QToolTip::text(), "<p style='white-space:pre'>Replaced &quot;colour&quot; "
                                       "(first by set 1, last by set 3: color to hue).</p>");
            QCOMPARE(model.changeDescription(*outcome.changes, outcome.changes->spans[1]),
                     "<p style='white-space:pre'>Deleted &quot;grey &quot; (by set 2: grey  "
                     "to ).</p>");
        }
    }

    // A set with marks tells which of its spellings it found, and how it put its case.
    void aMarkedSetTellsWhatItFound()
    {
        FindReplaceSet spellings{"user_id", "account_id"};
        spellings.allSpellings = true;
        FindReplaceSet keepCase{"colour", "color"};
        keepCase.keepCase = true;
        FindReplaceSet every{"http_server", "web_host"};
        every.allSpellings = every.keepCase = true;
        const FindReplaceSets sets = {spellings, keepCase, every};
        const ReplacementOutcome outcome =
            replaced(QStringLiteral("UserId COLOUR user_id hTTP_sERVER"), Encoding::Utf8, sets);
        ResultsModel model;
        model.setSets(sets);
        const auto description = [&](size_t change) {
            return model.changeDescription(*outcome.changes, outcome.changes->spans[change]);
        };
        QCOMPARE(description(0), "<p style='white-space:pre'>Replaced &quot;UserId&quot; (by set "
                                 "1: user_id to account_id; found as PascalCase).</p>");
        QCOMPARE(description(1), "<p style='white-space:pre'>Replaced &quot;COLOUR&quot; (by set "
                                 "2: colour to color; found ignoring case, put in UPPER "
                                 "CASE).</p>");
        QVERIFY(description(2).contains("found as typed"));
        // However long, the program's own words are never cut.
        QVERIFY2(description(3).contains("found ignoring case, put in as typed (its case "
                                         "mixed)).</p>"),
                 qPrintable(description(3)));
    }

    // F3 and Shift+F3: the next or previous change, from the marked one or from the top of
    // the view, scrolled into view; past either end, round to the other.
    void nextAndPreviousChangeComeIntoView()
    {
        QString text;
        for (int line = 0; line < 5000; ++line)
            text +=
                line % 100 == 50 ? QStringLiteral("a colour here\n") : QStringLiteral("plain\n");
        const ReplacementOutcome outcome = replaced(text, Encoding::Utf8, {{"colour", "color"}});
        TextPreview preview;
        preview.resize(400, 200);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        preview.setText(outcome.text, outcome.changes);
        QCOMPARE(preview.currentChange(), -1);
        QVERIFY(preview.showNextChange());
        QCOMPARE(preview.currentChange(), 0);
        QVERIFY(preview.changeRect(0));
        QVERIFY(preview.showNextChange());
        QCOMPARE(preview.currentChange(), 1);
        QVERIFY(preview.changeRect(1));
        QVERIFY(preview.firstVisibleRow() > 100);

        preview.verticalScrollBar()->setValue(3000);
        QVERIFY(preview.showNextChange());
        QCOMPARE(preview.currentChange(), 30);
        QVERIFY(preview.showPreviousChange());
        QCOMPARE(preview.currentChange(), 29);
        QVERIFY(preview.changeRect(29));

        preview.verticalScrollBar()->setValue(0);
        QVERIFY(preview.showPreviousChange());
        QCOMPARE(preview.currentChange(), 49);
        QVERIFY(preview.showNextChange());
        QCOMPARE(preview.currentChange(), 0);

        preview.setText(utf8("no changes"));
        QVERIFY(!preview.showNextChange());
        QCOMPARE(preview.currentChange(), -1);
    }

    // The first screen of a text of 200 MB of short lines is shown before its last line is
    // indexed; then the rest comes, and the scroll bar with it.
    void theScrollBarGrowsAsLinesAreIndexed()
    {
        // Short lines first, so that the first screen's lines give a poor estimate of the rest.
        QByteArray big(200 << 20, 'x');
        qsizetype lines = 0;
        for (qsizetype at = 0; at < big.size(); at += at < (1 << 20) ? 11 : 101) {
            big[at] = '\n';
            ++lines;
        }
        TextPreview preview;
        preview.resize(400, 300);
        preview.show();
        preview.setText(EncodedText(big, Encoding::Windows1252));
        QCOMPARE(preview.rowText(1), QString(10, u'x'));
        // The scroll bar's range and a screen: every row (the line after the last line feed
        // too).
        const auto rowsScrolled = [&] {
            return preview.verticalScrollBar()->maximum() +
                   preview.viewport()->height() / preview.fontMetrics().lineSpacing();
        };
        QVERIFY(rowsScrolled() != lines + 1);
        QTRY_COMPARE_WITH_TIMEOUT(rowsScrolled(), lines + 1, 20000);
        QCOMPARE(preview.rowCount(), lines + 1);
    }

    // With the keyboard's focus, a frame in the highlight colour shows inside its edge.
    void focusShowsPlainly()
    {
        QWidget window;
        auto* preview = new TextPreview(&window);
        auto* other = new QLineEdit(&window);
        preview->setGeometry(0, 0, 200, 100);
        other->setGeometry(0, 120, 100, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        preview->setText(utf8("text"));
        const QColor highlight = preview->palette().color(QPalette::Highlight);
        const auto edge = [&] { return preview->viewport()->grab().toImage().pixelColor(1, 50); };
        other->setFocus();
        QTRY_VERIFY(!preview->hasFocus());
        QVERIFY(edge() != highlight);
        preview->setFocus();
        QTRY_VERIFY(preview->hasFocus());
        QCOMPARE(edge(), highlight);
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
