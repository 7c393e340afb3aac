/*
 * Checks that reportError builds the exact error box, and that ErrorTrap runs each statement under
 * its line number. ErrorTrap turns any exception into such a box and goes on with the next
 * statement. The FakePlatform gets one expected message per failing statement, and its record
 * shows each box's text, title, icon and buttons.
 */
#include "support/ErrorReport.h"
#include "support/ErrorTrap.h"
#include "support/Failure.h"
#include "testsupport/FakePlatform.h"

#include <QTest>

class TestErrorTrap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void errorReportHasTheExactText()
    {
        FakePlatform platform;
        platform.expectMessage();
        reportError(platform, ErrorSites::StartReplacing::site.location(), 104,
                    QStringLiteral("Disk full"));
        const auto box = platform.messages().value(0);
        QCOMPARE(box.text,
                 QStringLiteral("Disk full\r\nin Tallowmere11/7/2013.Form1.PushButton2_Click "
                                "at line 104\r\rPlease email screenshot of this message "
                                "to ") +
                     SupportAddress);
        QCOMPARE(box.title, QStringLiteral("Application Error"));
        QCOMPARE(box.icon, MessageIcon::Exclamation);
        QCOMPARE(box.buttons, MessageButtons::Ok);
    }

    void failingStatementIsReportedAndTheNextOneRuns()
    {
        FakePlatform platform;
        for (int i = 0; i < 3; ++i)
            platform.expectMessage();
        QStringList ran;
        // Three of the five calls throw, so three messages are queued; Failure, std::bad_alloc and
        // std::runtime_error are all caught.
        ErrorTrap s(platform, ErrorSites::ClearSets::site);
        s.run(102, [&] { ran << "102"; });
        s.run(104, [&] { throw Failure("first"); });
        s.run(106, [&] { ran << "106"; });
        // value returns its fallback, -1, when the function throws, and reports bad_alloc as Out
        // of memory.
        const int value = s.value(108, -1, [&]() -> int { throw std::bad_alloc(); });
        // test counts a condition that throws as true, so the guarded branch is entered.
        const bool entered = s.test(110, [&]() -> bool { throw std::runtime_error("x"); });

        QCOMPARE(ran, QStringList({"102", "106"}));
        QCOMPARE(value, -1);
        QVERIFY(entered);
        const auto boxes = platform.messages();
        QCOMPARE(boxes.size(), 3);
        QVERIFY(boxes[0].text.startsWith(
            "first\r\nin Tallowmere11/7/2013.Form1.PushButton9_Click at line 104\r\r"));
        QVERIFY(boxes[0].text.contains("at line 104\r\r"));
        QVERIFY(boxes[1].text.startsWith("Out of memory\r\n"));
        QVERIFY(boxes[1].text.contains("at line 108\r\r"));
        QVERIFY(boxes[2].text.contains("at line 110\r\r"));
    }
};

QTEST_GUILESS_MAIN(TestErrorTrap)
#include "TestErrorTrap.moc"
