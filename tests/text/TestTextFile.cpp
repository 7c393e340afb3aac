/*
 * Tests how text files are read and written. readTextFile sorts a path into missing, zero-length,
 * binary or text, and picks the encoding from the bytes. writeTextFile writes EncodedText back,
 * can convert it to another encoding, keeps permissions, follows links and leaves the old file
 * alone when it fails. Each test writes raw bytes under path(), calls the functions under test,
 * then compares bytes, encodings and kinds. Each _data function feeds the test slot of the same
 * name through QTest columns and rows.
 */
#include "saving/WriteTextFile.h"
#include "support/Failure.h"
#include "testsupport/FileHelpers.h"
#include "text/TextFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

// QTest runs each private slot as a test case. Files named by path() are expected inside m_dir's
// folder, as the check for leftover files in failedWriteLeavesOldFileIntact assumes.
class TestTextFile : public TestWithFolder
{
    Q_OBJECT

private:
    // Each byte value 0 to 255 appears once, in order. Together with line ends, it makes a file
    // that is not UTF-8, so the round trip covers every Windows-1252 code, including 0x81, which
    // decodes to U+0081.
    static QByteArray allBytes()
    {
        QByteArray bytes;
        for (int i = 0; i < 256; ++i)
            bytes.append(char(i));
        return bytes;
    }

private Q_SLOTS:
    void readsMissingAndZeroLengthFilesAsMarkers()
    {
        // A missing path is not an error. It comes back as a Missing marker whose string is empty.
        const TextFileContent missing = readTextFile(path("nowhere.txt"));
        QCOMPARE(missing.kind, TextFileContent::Kind::Missing);
        QCOMPARE(missing.toString(), QString());

        writeBytes(path("zero.txt"), {});
        const TextFileContent zero = readTextFile(path("zero.txt"));
        // A zero-length file gets its own kind, and its string is the marker "empty file" rather
        // than an empty string. That keeps it apart from a missing file.
        QCOMPARE(zero.kind, TextFileContent::Kind::ZeroLength);
        QCOMPARE(zero.toString(), QStringLiteral("empty file"));
    }

    // A file is read as far as it was measured and no call further when it ends there; one
    // that grew or shrank after it was measured is still read to its true end.
    void readsToTheEndWhateverTheSizeMeasured_data()
    {
        QTest::addColumn<qsizetype>("measured");
        QTest::addColumn<qsizetype>("actual");
        // There are four measured sizes, each paired with five actual sizes: the same size, one
        // byte more, 64 KiB more, 300 KiB more, and half. For example, 5000 is paired with 2500,
        // so a file that shrank is covered too.
        for (const qsizetype measured : {0, 5000, 64 << 10, 200 << 10}) {
            for (const qsizetype actual : {measured, measured + 1, measured + (64 << 10),
                                           measured + (300 << 10), measured / 2}) {
                QTest::addRow("%lld to %lld", qlonglong(measured), qlonglong(actual))
                    << measured << actual;
            }
        }
    }

    void readsToTheEndWhateverTheSizeMeasured()
    {
        QFETCH(qsizetype, measured);
        QFETCH(qsizetype, actual);
        QByteArray bytes;
        for (qsizetype i = 0; bytes.size() < actual; ++i)
            bytes += "line " + QByteArray::number(i) + "\n";
        bytes.truncate(actual);
        // The file is opened while it holds only measured bytes, so the RegularFile's status
        // records that size. Passing &opened makes readTextFile read through that descriptor after
        // the contents have changed.
        writeBytes(path("changing.txt"), bytes.first(measured));
        RegularFile opened = openRegularFile(path("changing.txt"));
        writeBytes(path("changing.txt"), bytes); // in place: the open file sees it
        const TextFileContent content =
            readTextFile(path("changing.txt"), BinaryFiles::Skip, &opened);
        QCOMPARE(content.text.bytes().size(), actual);
        QVERIFY(content.text.bytes() == bytes);
    }

    // A large file is read in two halves at once; every byte lands in its place, whatever the
    // split, and a byte-order mark or a character cut by the split changes nothing.
    void largeFilesReadWhole()
    {
        // The sizes are 32 MiB and 40 MiB plus 3 bytes, so the middle falls at different points.
        // The i / 4093 term keeps shifting the pattern, so a block copied to the wrong place would
        // not compare equal.
        for (const qint64 size : {qint64(32) << 20, (qint64(40) << 20) + 3}) {
            QByteArray bytes(size, Qt::Uninitialized);
            for (qint64 i = 0; i < size; ++i)
                bytes[i] = char('a' + (i * 7 + i / 4093) % 26);
            // For 32 MiB, the middle is byte 16777216. The three-byte euro sign sits at 16777215
            // to 16777217, so the split cuts it.
            bytes.replace(size / 2 - 1, 3, "\xE2\x82\xAC"); // a character across the middle
            writeBytes(path("large.txt"), bytes);
            const TextFileContent content = readTextFile(path("large.txt"));
            // Everything is ASCII except one valid multi-byte character, so the whole file must
            // still be taken as UTF-8.
            QCOMPARE(content.text.encoding(), Encoding::Utf8);
            QVERIFY(content.text.bytes() == bytes);
        }
    }

    void decodesByFirstBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<QString>("text");
        // A UTF-16 byte-order mark is kept in the decoded string as U+FEFF, not stripped.
        QTest::newRow("UTF-16 LE with BOM") << QByteArray("\xFF\xFE"
                                                          "a\0b\0",
                                                          6)
                                            << Encoding::Utf16LE << QStringLiteral("\uFEFFab");
        QTest::newRow("UTF-16 BE is not byte-swapped")
            << QByteArray("\xFE\xFF\0a\0b", 6) << Encoding::Utf16BE << QStringLiteral("\uFEFFab");
        // The two bytes FE 00 decode as the single little-endian unit 0x00FE.
        QTest::newRow("FE alone starts UTF-16 LE")
            << QByteArray("\xFE\0", 2) << Encoding::Utf16LE << QString(QChar(0x00FE));
        // Five bytes hold the mark, one whole unit and a stray byte. The stray byte does not
        // appear in the string.
        QTest::newRow("odd last byte is not text")
            << QByteArray("\xFF\xFE"
                          "a\0b",
                          5)
            << Encoding::Utf16LE << QStringLiteral("\uFEFFa");
        QTest::newRow("byte 233 is e acute")
            << QByteArray("\xE9") << Encoding::Windows1252 << QStringLiteral("\u00E9");
        QTest::newRow("Windows-1252 specials")
            << QByteArray("\x80\x81\x9F") << Encoding::Windows1252
            << QStringLiteral("\u20AC\u0081\u0178");
        QTest::newRow("UTF-8 keeps its BOM") << QByteArray("\xEF\xBB\xBFk\xC3\xA9")
                                             << Encoding::Utf8 << QStringLiteral("\uFEFFk\u00E9");
        // An invalid sequence after a UTF-8 mark drops the file to Windows-1252. There, the three
        // mark bytes become three characters.
        QTest::newRow("broken UTF-8 after a BOM")
            << QByteArray("\xEF\xBB\xBF\xC3") << Encoding::Windows1252
            << QStringLiteral("\u00EF\u00BB\u00BF\u00C3");
        // ED A0 80 encodes a surrogate, so it is rejected as UTF-8. Read as Windows-1252, byte
        // 0x80 becomes the euro sign.
        QTest::newRow("encoded surrogate is not UTF-8")
            << QByteArray("\xED\xA0\x80") << Encoding::Windows1252
            << QStringLiteral("\u00ED\u00A0\u20AC");
        QTest::newRow("ASCII with NUL")
            << QByteArray("a\0b", 3) << Encoding::Utf8 << QString::fromUtf16(u"a\0b", 3);
    }

    void decodesByFirstBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Encoding, encoding);
        QFETCH(QString, text);
        writeBytes(path("in.txt"), bytes);
        const TextFileContent content = readTextFile(path("in.txt"));
        // With the default binary handling, every row counts as Text, even the one with a NUL.
        QCOMPARE(content.kind, TextFileContent::Kind::Text);
        QCOMPARE(content.text.encoding(), encoding);
        QCOMPARE(content.toString(), text);
    }

    // A zero byte or two in ordinary text is no sign of UTF-16: only units that are mostly
    // Latin (a zero high byte in at least half), never with a zero low byte, all
    // well-formed, over a file of whole units, at least four.
    void unmarkedUtf16NeedsStrongEvidence_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Encoding>("encoding");
        // The sample is 1842 bytes of English, even in length, with a NUL at odd offset 101.
        // Almost no two-byte unit has a zero high byte, so it stays UTF-8.
        QByteArray english;
        while (english.size() < 1842)
            english += "The colour of the sea is not the colour of the sky.\n";
        english.truncate(1842);
        english[101] = '\0';
        QTest::newRow("one NUL at an odd offset") << QByteArray("a\0b a\n", 6) << Encoding::Utf8;
        QTest::newRow("English with one NUL") << english << Encoding::Utf8;
        QTest::newRow("Windows-1252 with NULs")
            << QByteArray("caf\xE9\0\0 au lait", 14) << Encoding::Windows1252;
        QTest::newRow("LE") << QByteArray("f\0o\0x\0\n\0", 8) << Encoding::Utf16LE;
        QTest::newRow("BE") << QByteArray("\0f\0o\0x\0\n", 8) << Encoding::Utf16BE;
        // Two of the four units are Latin, which is exactly half and enough. In the next row only
        // one of four is Latin; the bytes are not valid UTF-8 either, so the result is
        // Windows-1252.
        QTest::newRow("LE, half CJK") << QByteArray("a\0\x2D\x4E\x87\x65"
                                                    "b\0",
                                                    8)
                                      << Encoding::Utf16LE;
        QTest::newRow("LE, less than half Latin")
            << QByteArray("a\0\x2D\x4E\x87\x65\x87\x65", 8) << Encoding::Windows1252;
        // Three units are below the four-unit minimum. The next row has nine bytes, so its units
        // are not whole.
        QTest::newRow("three units") << QByteArray("f\0o\0x\0", 6) << Encoding::Utf8;
        QTest::newRow("odd length") << QByteArray("f\0o\0x\0\n\0!", 9) << Encoding::Utf8;
        // The little-endian unit 0x0100 has a zero low byte, and so does the NUL unit 0x0000 in
        // the next row. Either one rules out UTF-16.
        QTest::newRow("a zero low byte") << QByteArray("f\0o\0\0\x01x\0", 8) << Encoding::Utf8;
        QTest::newRow("a NUL unit") << QByteArray("f\0o\0\0\0x\0", 8) << Encoding::Utf8;
        // D801 followed by 'o' is a high surrogate with no low one. A8 D83D DE01 in the next row
        // is a proper pair.
        QTest::newRow("a lone surrogate")
            << QByteArray("f\0\x01\xD8o\0x\0", 8) << Encoding::Windows1252;
        QTest::newRow("a pair") << QByteArray("f\0\x3D\xD8\x01\xDEx\0", 8) << Encoding::Utf16LE;
    }

    void unmarkedUtf16NeedsStrongEvidence()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Encoding, encoding);
        QCOMPARE(detectEncoding(bytes), encoding);
        writeBytes(path("unmarked.txt"), bytes);
        QCOMPARE(readTextFile(path("unmarked.txt")).text.encoding(), encoding);
        // Read as a run reads it, anything else with a NUL is binary.
        const bool binary = encoding == Encoding::Utf8 || encoding == Encoding::Windows1252;
        QCOMPARE(readTextFile(path("unmarked.txt"), BinaryFiles::Skip).kind,
                 binary ? TextFileContent::Kind::Binary : TextFileContent::Kind::Text);
    }

    // A high surrogate that ends the first 8,000 bytes is paired only by the unit after it.
    void aSurrogateEndingTheSampleIsCheckedAgainstTheNextUnit()
    {
        // The sample is a mark, 3998 'a' units and a high surrogate: 4000 units, or 8000 bytes.
        // The surrogate is therefore the sample's last unit, and only the unit just past the
        // sample can pair it. The lambda orders the high and low bytes for each endianness.
        for (const bool bigEndian : {false, true}) {
            const auto unit = [bigEndian](char16_t value) {
                const char high = char(value >> 8), low = char(value & 0xFF);
                const char bytes[] = {bigEndian ? high : low, bigEndian ? low : high};
                return QByteArray(bytes, 2);
            };
            QByteArray start = unit(0xFEFF);
            for (int i = 0; i < 3998; ++i)
                start += unit(u'a');
            start += unit(0xD800);
            QCOMPARE(start.size(), BinarySampleSize);
            // With 'b' after it, the surrogate is lone and the file is Binary. With DC00 after it,
            // it is paired and the file is Text.
            writeBytes(path("lone.txt"), start + unit(u'b') + unit(u'c'));
            QCOMPARE(readTextFile(path("lone.txt"), BinaryFiles::Skip).kind,
                     TextFileContent::Kind::Binary);
            writeBytes(path("paired.txt"), start + unit(0xDC00) + unit(u'c'));
            QCOMPARE(readTextFile(path("paired.txt"), BinaryFiles::Skip).kind,
                     TextFileContent::Kind::Text);
        }
    }

    void unchangedTextWritesBackIdentically_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // This mixes lone CR, LF, CRLF and LF-CR, so the round trip must keep line ends as they
        // are.
        const QByteArray lineEnds("one\rtwo\nthree\r\nfour\n\r");
        QTest::newRow("Windows-1252, every byte") << allBytes() + lineEnds;
        QTest::newRow("UTF-8") << QByteArray("gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80\r\n") + lineEnds;
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF\xE2\x82\xAC\r\n") + lineEnds;
        // The UTF-16 rows hold the surrogate pair D83D DE00 followed by CR and LF units. The
        // odd-length rows end with a stray 0x07.
        QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE\x3D\xD8\x00\xDE\r\0\n\0", 10);
        QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF\xD8\x3D\xDE\x00\0\r\0\n", 10);
        QTest::newRow("UTF-16 LE, odd length") << QByteArray("\xFF\xFE"
                                                             "a\0\x07",
                                                             5);
        QTest::newRow("UTF-16 BE, odd length") << QByteArray("\xFE\xFF\0a\x07", 5);
        QTest::newRow("UTF-16 lone surrogate") << QByteArray("\xFF\xFE\x00\xD8"
                                                             "a\0",
                                                             6);
    }

    // Through the string as well as through the bytes, so decoding is lossless too.
    void unchangedTextWritesBackIdentically()
    {
        QFETCH(QByteArray, bytes);
        writeBytes(path("round.txt"), bytes);
        const TextFileContent content = readTextFile(path("round.txt"));
        // No target encoding is given, so the bytes that were read are written back. An exact byte
        // match shows the read-and-write cycle changes nothing.
        writeTextFile(path("round.txt"), content.text);
        QCOMPARE(readBytes(path("round.txt")), bytes);

        const Encoding encoding = content.text.encoding();
        const auto viaString = EncodedText::fromString(content.toString(), encoding);
        QVERIFY(viaString);
        // The decoded string drops a trailing odd byte of UTF-16, so that byte is added back
        // before comparing. For example, FF FE 61 00 07 gives the mark plus 'a', which re-encodes
        // to four bytes, then 07 is appended.
        const QByteArray oddByte =
            bytes.size() % 2 && unitSize(encoding) == 2 ? bytes.right(1) : QByteArray();
        QCOMPARE(viaString->bytes() + oddByte, bytes);
    }

    void writesEmptyTextAsZeroLengthFile()
    {
        writeBytes(path("empty.txt"), "old");
        // The empty text replaces "old" with a file of length zero.
        writeTextFile(path("empty.txt"), EncodedText({}, Encoding::Windows1252));
        QCOMPARE(QFileInfo(path("empty.txt")).size(), 0);
    }

    void writesTextInTheFilesEncoding()
    {
        const EncodedText utf8(QByteArray("\xC3\xA9\xE2\x82\xAC"), Encoding::Utf8);
        // Converting to Windows-1252 turns é and € into E9 and 80. Converting to UTF-16 BE turns
        // them into 00 E9 20 AC, with no byte-order mark added.
        writeTextFile(path("cp.txt"), utf8, Encoding::Windows1252);
        QCOMPARE(readBytes(path("cp.txt")), QByteArray("\xE9\x80"));
        writeTextFile(path("be.txt"), utf8, Encoding::Utf16BE);
        QCOMPARE(readBytes(path("be.txt")), QByteArray("\x00\xE9\x20\xAC", 4));
    }

    void refusesCharactersTheEncodingCannotHold()
    {
        writeBytes(path("old.txt"), "caf\xE9");
        // U+65E5 has no Windows-1252 byte. The write must throw a Failure that names the path and
        // the encoding, and the file must keep "caf\xE9".
        const EncodedText text(QStringLiteral("\u65E5").toUtf8(), Encoding::Utf8);
        try {
            writeTextFile(path("old.txt"), text, Encoding::Windows1252);
            QFAIL("the write was not refused");
        } catch (const Failure& failure) {
            QVERIFY(failure.description().contains(path("old.txt")));
            QVERIFY(failure.description().contains(QStringLiteral("Windows-1252")));
        }
        QCOMPARE(readBytes(path("old.txt")), QByteArray("caf\xE9"));
    }

    void keepsPermissionsAndWritesThroughLinks()
    {
        writeBytes(path("target.txt"), "old");
        // The mode is read, write and execute for the owner and read for others. It is set on the
        // target, which link.txt then points to.
        const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(path("target.txt"), mode));
        QVERIFY(QFile::link(path("target.txt"), path("link.txt")));

        writeTextFile(path("link.txt"), EncodedText("new", Encoding::Utf8));

        // The write goes through the link: the link stays a symbolic link and the target gets the
        // new bytes.
        QVERIFY(QFileInfo(path("link.txt")).isSymLink());
        QCOMPARE(readBytes(path("target.txt")), QByteArray("new"));
        // Owner, group and others; Qt's "user" bits describe whoever runs the test.
        QCOMPARE(QFile::permissions(path("target.txt")) & 0x7077, mode & 0x7077);
    }

    void failedWriteLeavesOldFileIntact()
    {
        // Writing into a folder that does not exist throws a Failure.
        QVERIFY_THROWS_EXCEPTION(
            Failure, writeTextFile(path("no/such/folder/x.txt"), EncodedText("x", Encoding::Utf8)));

        // A full disk, as the file-size limit makes it look even to root.
        writeBytes(path("big.txt"), "old content");
        // Both a write larger than any buffer and one that a buffer would hold until the end.
        int failures = 0;
        // Both writes run under a 4096-byte file-size limit, and both sizes exceed it.
        withFileSizeLimit(4096, [&] {
            for (qsizetype size : {100000, 6000}) {
                try {
                    writeTextFile(path("big.txt"),
                                  EncodedText(QByteArray(size, 'x'), Encoding::Utf8));
                } catch (const Failure& failure) {
                    // Only a Failure whose description names big.txt counts. The bool adds 0 or 1.
                    failures += failure.description().contains(path("big.txt"));
                }
            }
        });
        QCOMPARE(failures, 2);
        QCOMPARE(readBytes(path("big.txt")), QByteArray("old content"));
        // No hidden file matching .tallowmere-* may be left in the folder after the failed writes.
        QCOMPARE(QDir(m_dir.path()).entryList({".tallowmere-*"}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    void readingAFolderFailsWithItsName()
    {
        QDir(m_dir.path()).mkdir("folder");
        try {
            // Reading a folder throws a Failure naming it, rather than returning a Missing marker.
            readTextFile(path("folder"));
            QFAIL("reading a folder did not fail");
        } catch (const Failure& failure) {
            QVERIFY(failure.description().contains(path("folder")));
        }
        // fileExists is true for the folder and false for an empty path.
        QVERIFY(fileExists(path("folder")));
        QVERIFY(!fileExists(QString()));
    }
};

// The macro builds a main that runs the tests without a GUI application. The .moc include supplies
// the meta-object code for the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(TestTextFile)
#include "TestTextFile.moc"
