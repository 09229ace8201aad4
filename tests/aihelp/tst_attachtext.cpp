// Text read from attached files on this machine: text files, PDFs made here with QPdfWriter, and a
// screenshot with Korean and English text that the recogniser reads back; the limits on size, kind
// and picture dimensions; and the page's list of attachments with its notes.
#include "aihelp/aichat.h"
#include "aihelp/attachtext.h"
#include "core/runner.h"
#include "core/text/text.h"
#include "hostilepdf.h"
#include "testmain.h"
#include "testutil.h"
#include "textimage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QtConcurrent>
#include <QtTest>

#include <sys/stat.h>

namespace {

// A PDF of the given pages, each page's text drawn wrapped in the page.
bool writePdf(const QString& path, const QStringList& pages) {
    // Page size and resolution are set before the painter starts, so the first page has them. At
    // 72 dots an inch one painter unit is one point, and the 555 by 800 text rectangle below fits
    // inside A4's roughly 595 by 842.
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    // The painter stays inactive when the writer cannot open its file, so a bad path ends here as
    // false.
    if (!painter.isActive()) return false;
    QFont font(QStringLiteral("DejaVu Sans"));
    // Small on purpose: text that overflows the rectangle is not carried to a next page, so an
    // entry of about 2200 characters must fit on its own page for the page counts in the tests to
    // hold.
    font.setPixelSize(7);
    painter.setFont(font);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // The writer begins with its first page open. A new page is asked for only between
        // entries, so n entries give exactly n pages.
        if (i > 0) writer.newPage();
        painter.drawText(QRect(20, 20, 555, 800), Qt::TextWordWrap, pages[i]);
    }
    // Ending the painter completes the document, so the file can be read as soon as this returns
    // true.
    return painter.end();
}

// Words that run to about n characters, for a page of known length.
QString words(const QString& marker, int n) {
    // The marker stays at the very start, so finding it in extracted text shows that the page was
    // begun.
    QString text = marker;
    while (text.size() < n)
        text += QStringLiteral(" lorem");
    // Each step adds 6 characters, so the result is at most 5 longer than n unless the marker
    // alone is longer. words("page1start", 2200) begins with 10 characters, takes 365 steps and
    // ends at exactly 2200.
    return text;
}

} // namespace

// Each test makes its input under home and judges the optional that readAttachmentText returns.
// The tests keep two outcomes apart: no value means the file was refused or could not be read,
// while an empty or blank text means it was read and held no words.
class AttachTextTest : public kt::EnglishHomeTest {
    Q_OBJECT

private slots:
    // Runs after every test and every data row, also after a failed check, so the 2 seconds set
    // for the hostile PDFs cannot reach a later test. With 0 the readers are back on their own
    // limits, which the test of the limits compares against.
    void cleanup() {
        kv::setAttachReaderTimeoutForTest(0);
        kt::EnglishHomeTest::cleanup();
    }

    void textFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("read");
        QTest::newRow("txt") << "notes.txt" << QByteArray("line one\n메모리\n") << true;
        QTest::newRow("TXT in capitals") << "NOTES.TXT" << QByteArray("hello") << true;
        QTest::newRow("log") << "build.log" << QByteArray("ok") << true;
        QTest::newRow("md") << "a.md" << QByteArray("# t") << true;
        QTest::newRow("json") << "a.json" << QByteArray("{}") << true;
        QTest::newRow("csv") << "a.csv" << QByteArray("a,b") << true;
        QTest::newRow("text") << "a.text" << QByteArray("t") << true;
        // In UTF-8 the byte E9 opens a sequence of three bytes. Here nothing follows it, so the
        // content cannot be decoded and the file is refused rather than read with a replacement
        // character.
        QTest::newRow("Latin-1 is not UTF-8") << "latin.txt" << QByteArray("caf\xe9") << false;
        // This row and the next three hold plain readable text, so the refusal can only come from
        // the name.
        QTest::newRow("tif") << "shot.tif" << QByteArray("text") << false;
        QTest::newRow("gif") << "shot.gif" << QByteArray("text") << false;
        QTest::newRow("no extension") << "README" << QByteArray("text") << false;
        QTest::newRow("unknown kind") << "tool.sh" << QByteArray("echo") << false;
        // The last two rows are the reverse: an accepted suffix on content that does not parse as
        // that kind.
        QTest::newRow("broken png") << "shot.png" << QByteArray("not a picture") << false;
        QTest::newRow("broken pdf") << "doc.pdf" << QByteArray("%PDF-1.4 nothing") << false;
    }
    void textFiles() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, read);
        const QString path = home->file(name);
        QVERIFY(kt::writeFile(path, content));
        const std::optional<QString> text = kv::readAttachmentText(path);
        QCOMPARE(text.has_value(), read);
        // A failed comparison above leaves the function, so the optional is dereferenced only when
        // it holds a value. The first row ends in a newline, which has to survive.
        if (read) QCOMPARE(*text, QString::fromUtf8(content)); // as read, untrimmed
    }

    void theSizeLimitIsExact_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("read");
        // The limit is decimal: 8,000,000 bytes, not 8 * 1024 * 1024 = 8,388,608. The limit itself
        // is still accepted and one byte more is not.
        QTest::newRow("8,000,000 bytes of text") << "big.txt" << qint64(8000000) << true;
        QTest::newRow("8,000,001 bytes of text") << "big.txt" << qint64(8000001) << false;
        QTest::newRow("8,000,001 bytes of PDF") << "big.pdf" << qint64(8000001) << false;
    }
    void theSizeLimitIsExact() {
        QFETCH(QString, name);
        QFETCH(qint64, bytes);
        QFETCH(bool, read);
        const QString path = home->file(name);
        QVERIFY(kt::writeFile(path, QByteArray(bytes, 'a')));
        QCOMPARE(kv::readAttachmentText(path).has_value(), read);
    }

    void onlyRegularFilesAreRead() {
        // A FIFO would block a plain open until a writer comes; it is turned away at once.
        const QString fifo = home->file(QStringLiteral("x.txt"));
        // Nobody ever opens this FIFO for writing, so a reader that opened it in the ordinary way
        // would hang the whole test run here.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!kv::readAttachmentText(fifo));
        QVERIFY(clock.elapsed() < 2000);
        // The folder carries an accepted suffix so that its name passes and its being a folder is
        // what gets it refused.
        QVERIFY(QDir().mkpath(home->file(QStringLiteral("folder.txt"))));
        QVERIFY(!kv::readAttachmentText(home->file(QStringLiteral("folder.txt"))));
        QVERIFY(!kv::readAttachmentText(QStringLiteral("/dev/zero.txt")));
        QVERIFY(!kv::readAttachmentText(home->file(QStringLiteral("missing.txt"))));
        // A link to a regular file is read as that file.
        QVERIFY(kt::writeFile(home->file(QStringLiteral("real.txt")), "linked"));
        QVERIFY(QFile::link(home->file(QStringLiteral("real.txt")), home->file(QStringLiteral("link.txt"))));
        QCOMPARE(kv::readAttachmentText(home->file(QStringLiteral("link.txt"))),
                 std::optional<QString>("linked"));
    }

    void pdfPageText() {
        const QString path = home->file(QStringLiteral("report.pdf"));
        QVERIFY(writePdf(path, {QStringLiteral("Swap grew overnight"), QStringLiteral("Second page here")}));
        const std::optional<QString> text = kv::readAttachmentText(path);
        QVERIFY(text);
        const QStringList pages = text->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(text->contains(QStringLiteral("Swap grew overnight")), qPrintable(*text));
        QVERIFY2(text->contains(QStringLiteral("Second page here")), qPrintable(*text));
        // Pages must come out in document order, because reading stops after a number of pages and
        // the earliest ones have to be those kept.
        QVERIFY(text->indexOf(QStringLiteral("Swap")) < text->indexOf(QStringLiteral("Second")));
        // The last page is followed by a newline too. That is why a page without words still gives
        // a text of newlines and not an empty one.
        QVERIFY(text->endsWith(QLatin1Char('\n')));
    }

    void pdfReadingStopsAtTenPagesOrThePageThatPassesTheBudget() {
        // Thirty short pages: the first ten are read.
        QStringList shortPages;
        // The closing "end" keeps a marker from matching inside a longer one: "marker1" would be
        // found in "marker10", "marker1end" is not. Counting from 1 makes marker10 the tenth page
        // and marker11 the first one past the limit.
        for (int i = 1; i <= 30; ++i)
            shortPages << QStringLiteral("marker%1end").arg(i);
        const QString many = home->file(QStringLiteral("many.pdf"));
        QVERIFY(writePdf(many, shortPages));
        const std::optional<QString> first = kv::readAttachmentText(many);
        QVERIFY(first);
        QVERIFY(first->contains(QStringLiteral("marker10end")));
        QVERIFY(!first->contains(QStringLiteral("marker11end")));

        // Pages of about 2200 characters: the third passes 5000 and is kept whole; no fourth.
        QStringList longPages;
        // A start and a stop marker frame each page: page3stop shows that the third page was kept
        // to its end, and the absence of page4start that the fourth was not begun. A page is 2200
        // + 10 = 2210 characters, so two give 4420, still under 5000, and three give 6630.
        for (int i = 1; i <= 6; ++i)
            longPages << words(QStringLiteral("page%1start").arg(i), 2200) +
                             QStringLiteral(" page%1stop").arg(i);
        const QString heavy = home->file(QStringLiteral("heavy.pdf"));
        QVERIFY(writePdf(heavy, longPages));
        const std::optional<QString> second = kv::readAttachmentText(heavy);
        QVERIFY(second);
        QVERIFY(second->contains(QStringLiteral("page3stop")));
        QVERIFY(!second->contains(QStringLiteral("page4start")));
        // The reader may return more than the budget, since it stops only between pages. Cutting
        // to the budget happens later, when the question for the relay is put together.
        QVERIFY(kv::graphemeCount(*second) > kv::AIGate::maxExtractedChars);
    }

    void aScanWithoutTextLayerGivesTheFailureNote() {
        // A page with only a drawing: the text is newlines, which trim to nothing.
        const QString path = home->file(QStringLiteral("scan.pdf"));
        {
            // The inner block matters: at its end the painter is destroyed before the writer,
            // which leaves a complete file on disk for the read that follows.
            QPdfWriter writer(path);
            QPainter painter(&writer);
            painter.fillRect(QRect(100, 100, 2000, 2000), Qt::black);
        }
        const std::optional<QString> text = kv::readAttachmentText(path);
        QVERIFY(text);
        // The PDF itself was read without trouble, so there is a value here. Only on the way
        // through readAttachments and addAttachments does blank text turn into a failure, with no
        // file added and the note set.
        QVERIFY(text->trimmed().isEmpty());
        kv::AIChat chat;
        chat.addAttachments(kv::readAttachments({path}, 0));
        QVERIFY(chat.files().isEmpty());
        QCOMPARE(chat.note(),
                 QStringLiteral("Could not read text from this file, or it is too large (8 MB max)."));
    }

    // PDFs that cost their reader far more than their size: each ends at the time limit, and none
    // of what it costs lands in this process.
    void hostilePdfsEndAtTheTimeLimit_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("times");
        // The rows trade length for repetition: 131072 once, 32768 twice and 4096 fifty times,
        // which makes 204800 in all. A limit on the length of a single stream would therefore not
        // cover the last row.
        QTest::newRow("a stream inflating to 8 MB of text on one spot") << kt::textOnOneSpot(131072) << 1;
        QTest::newRow("a page listing one stream twice") << kt::textOnOneSpot(32768) << 2;
        QTest::newRow("a page listing one stream 50 times") << kt::textOnOneSpot(4096) << 50;
    }
    void hostilePdfsEndAtTheTimeLimit() {
        QFETCH(QByteArray, content);
        QFETCH(int, times);
        const QString path = home->file(QStringLiteral("bomb.pdf"));
        QVERIFY(kt::writeInflatingPdf(path, content, times));
        // The file is far below the 8,000,000 bytes that are accepted, so the size check cannot be
        // what refuses it.
        QVERIFY(QFileInfo(path).size() < 200000);
        kv::setAttachReaderTimeoutForTest(2);
        // Taken after the PDF has been built and written, so the memory that took is not counted
        // against the read.
        const qint64 before = kt::residentBytes();
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(kv::readAttachmentText(path), std::nullopt);
        // The bound in milliseconds is the 2 second limit set above, the grace given to a process
        // being ended, and 2 more seconds of slack for a busy machine.
        QVERIFY2(clock.elapsed() < 2000 + kv::runKillGrace * 1000 + 2000,
                 qPrintable(QString::number(clock.elapsed())));
        // 64 << 20 is 67,108,864 bytes. The shift binds tighter than the comparison, so it is the
        // growth since before that must stay under 64 MB.
        QVERIFY(kt::residentBytes() - before < 64 << 20);
        // Checked without waiting: the reader process must be gone by the time the call returns,
        // not some time later.
        QVERIFY(kt::readerProcesses().isEmpty());
    }

    // A PDF or a picture is read in a process of its own that runs under its limits and is ended
    // at once when the read is cancelled.
    void aReadRunsUnderItsLimitsAndEndsWhenCancelled_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("seconds");
        // The expected seconds are kept as decimal text because the limit is read back from the
        // running process as text.
        QTest::newRow("pdf") << "slow.pdf" << QByteArray::number(kv::pdfReaderSeconds);
        QTest::newRow("picture") << "screen.png" << QByteArray::number(kv::imageReaderSeconds);
    }
    void aReadRunsUnderItsLimitsAndEndsWhenCancelled() {
        QFETCH(QString, name);
        QFETCH(QByteArray, seconds);
        const QString path = home->file(name);
        // Both inputs have to keep their reader busy long enough to be watched. The PDF is the one
        // that runs into the time limit in the test above, and the picture has 60 lines to
        // recognise.
        if (name.endsWith(QStringLiteral(".pdf"))) {
            QVERIFY(kt::writeInflatingPdf(path, kt::textOnOneSpot(131072)));
        } else {
            QStringList lines;
            for (int i = 0; i < 60; ++i)
                lines << QStringLiteral("Line %1 of a long terminal log, swap 6.2GB").arg(i);
            QVERIFY(kt::textImage(lines, 1600).save(path));
        }
        // Shared with the worker and not a plain local: if a check below fails, this function
        // returns while the read may still be running and looking at the flag.
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        // The read blocks its caller, so it runs on another thread while this one watches the
        // reader process and cancels it.
        const QFuture<std::optional<QString>> read =
            QtConcurrent::run([path, cancelled] { return kv::readAttachmentText(path, cancelled.get()); });
        // Gives an empty array while no reader is running, which simply compares unequal, so the
        // retry below goes on until the process has started and its limits are in place.
        const auto limit = [](const QByteArray& which) {
            const QList<int> readers = kt::readerProcesses();
            return readers.isEmpty() ? QByteArray() : kt::processLimit(readers.first(), which);
        };
        QTRY_COMPARE_WITH_TIMEOUT(limit("Max cpu time"), seconds, 20000);
        QCOMPARE(limit("Max data size"), QByteArray::number(kv::attachReaderMemoryBytes));
        // The read must still be going on at this point, or the cancelling below would prove
        // nothing.
        QVERIFY(!read.isFinished());
        QElapsedTimer clock;
        clock.start();
        *cancelled = true;
        // The wait allows 5 seconds but the check after it only 1, so a slow cancel fails with its
        // measured time in the message.
        QTRY_VERIFY_WITH_TIMEOUT(read.isFinished(), 5000);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(read.result(), std::nullopt);
        QVERIFY(kt::readerProcesses().isEmpty());
    }

    void aScreenshotIsReadInKoreanAndEnglish() {
        const QString path = home->file(QStringLiteral("screen.png"));
        QVERIFY(kt::textImage(
                    {QStringLiteral("Memory pressure is red"), QStringLiteral("메모리 압박이 높습니다")})
                    .save(path));
        const std::optional<QString> text = kv::readAttachmentText(path);
        QVERIFY(text);
        const QStringList lines = text->split(QLatin1Char('\n'));
        // Empty parts are not skipped in the split, so exactly 2 also means no blank line between
        // the two and no newline at the end, unlike the text of a PDF.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].contains(QStringLiteral("Memory pressure")), qPrintable(*text));
        QVERIFY2(lines[1].contains(QStringLiteral("메모리")), qPrintable(*text));
        QVERIFY2(lines[1].contains(QStringLiteral("압박")), qPrintable(*text));
    }

    void aPictureTooLargeIsRefusedBeforeDecoding() {
        // Cheap to make, but past the side limit; decoding it is never tried.
        const QString path = home->file(QStringLiteral("wide.png"));
        // One pixel past the limit on one side and only 8 on the other, so the length of the side
        // is what refuses it and not the number of pixels.
        QImage wide(kv::maxImageSide + 1, 8, QImage::Format_Grayscale8);
        wide.fill(255);
        QVERIFY(wide.save(path));
        QVERIFY(!kv::readAttachmentText(path));
        // A blank picture of a fair size is read and holds no text.
        const QString blank = home->file(QStringLiteral("blank.png"));
        QImage empty(400, 300, QImage::Format_RGB32);
        // A new QImage has undefined pixels. Without the fill the recogniser could be given noise
        // in place of a blank page.
        empty.fill(Qt::white);
        QVERIFY(empty.save(blank));
        QCOMPARE(kv::readAttachmentText(blank), std::optional<QString>(QString()));
    }

    void thePickerOffersExactlyTheReadableKinds() {
        const QStringList suffixes = kv::attachmentSuffixes();
        for (const char* kind : {"txt", "log", "md", "json", "csv", "text", "pdf", "png", "jpg", "jpeg"})
            QVERIFY2(suffixes.contains(QLatin1String(kind)), kind);
        for (const char* kind : {"gif", "tif", "bmp", "webp"})
            QVERIFY2(!suffixes.contains(QLatin1String(kind)), kind);
        const QString filter = kv::attachmentNameFilter();
        // The filter needs both spellings since file name patterns can be case sensitive, and
        // names in capitals are readable, as the NOTES.TXT row shows.
        QVERIFY(filter.contains(QStringLiteral("*.png")) && filter.contains(QStringLiteral("*.PNG")));
        QVERIFY(!filter.contains(QStringLiteral("*.gif")));
    }

    void addingFollowsTheLimitAndTheLastFile() {
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
            QVERIFY(kt::writeFile(home->file(QLatin1String(name)), QByteArray("text of ") + name));
        QVERIFY(kt::writeFile(home->file(QStringLiteral("blank.txt")), " \n\t\n"));
        const auto at = [&](const char* name) { return home->file(QLatin1String(name)); };
        const QString failure =
            QStringLiteral("Could not read text from this file, or it is too large (8 MB max).");
        const QString limit = QStringLiteral("Up to 3 attachments.");

        kv::AIChat chat;
        // A failure, then a success: no note.
        chat.addAttachments(kv::readAttachments({at("blank.txt"), at("a.txt")}, int(chat.files().size())));
        QCOMPARE(chat.files().size(), 1);
        QCOMPARE(chat.note(), QString());
        // A success, then a failure: the failure note.
        chat.addAttachments(kv::readAttachments({at("b.txt"), at("nothing.gif")}, int(chat.files().size())));
        QCOMPARE(chat.files().size(), 2);
        QCOMPARE(chat.note(), failure);
        // Two held and three chosen: the first is added, then the limit; the rest are not read.
        const kv::AttachPick pick = kv::readAttachments({at("c.txt"), at("d.txt"), at("a.txt")}, 2);
        QCOMPARE(pick.files.size(), 1);
        QVERIFY(pick.limitReached);
        chat.addAttachments(pick);
        QCOMPARE(chat.files().size(), 3);
        QCOMPARE(chat.files().last().name, QStringLiteral("c.txt"));
        // The note from the earlier failure is replaced, so only the outcome of the latest pick is
        // shown.
        QCOMPARE(chat.note(), limit);
    }

    void koreanNotesNameTheFile() {
        kt::useLanguage(QStringLiteral("ko"));
        kv::AIChat chat;
        // The file does not exist, so its read fails. Unlike the English note, the Korean one
        // carries the file's name.
        chat.addAttachments(kv::readAttachments({home->file(QStringLiteral("없는.txt"))}, 0));
        QCOMPARE(chat.note(),
                 QStringLiteral("「없는.txt」에서 글을 읽지 못했거나 파일이 너무 큽니다(8MB 이하)."));
        // A pick with no files at all still sets the note when limitReached is true.
        kv::AttachPick full;
        full.limitReached = true;
        chat.addAttachments(full);
        QCOMPARE(chat.note(), QStringLiteral("첨부는 최대 3개입니다."));
    }

    void removingAChipRemovesExactlyThatFile() {
        kv::AIChat chat;
        kv::AttachPick pick;
        // Both files have the same name, so only the id can tell them apart. Removing by name
        // could take the wrong one or both.
        pick.files << kv::AttachPick::File{QStringLiteral("same.txt"), QStringLiteral("first")}
                   << kv::AttachPick::File{QStringLiteral("same.txt"), QStringLiteral("second")};
        chat.addAttachments(pick);
        kv::AttachPick bad;
        // A file without text stands for a failed read: it sets the note and is not added to the
        // list.
        bad.files << kv::AttachPick::File{QStringLiteral("x.gif"), std::nullopt};
        chat.addAttachments(bad);
        const QString note = chat.note();
        QVERIFY(!note.isEmpty());
        chat.removeAttachment(chat.files().first().id);
        QCOMPARE(chat.files().size(), 1);
        QCOMPARE(chat.files().first().text, QStringLiteral("second"));
        QCOMPARE(chat.note(), note); // the note stays
    }
};

KELVRIN_TEST(AttachTextTest)
#include "tst_attachtext.moc"
