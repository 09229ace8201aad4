// The AI page in the dashboard window: the not-connected notice, questions handed over by other
// pages, the composer's rules, a reply that comes after the page was left, attachments read while
// the window stays responsive, and pictures of a conversation in English and Korean.
#include "aihelp/aipage.h"
#include "core/handback.h"
#include "core/text/text.h"
#include "dashboard/dashboardview.h"
#include "dashboard/dashstore.h"
#include "hostilepdf.h"
#include "stubrelay.h"
#include "testmain.h"
#include "testutil.h"
#include "textimage.h"

#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QtTest>

namespace {
constexpr double GB = 1073741824.0;

QList<kv::DashPage> pages() {
    return {
        {kv::DashTab::overview, [](kv::DashStore*, const kv::DashAction&) { return new QWidget; }},
        {kv::DashTab::ai, [](kv::DashStore* store, const kv::DashAction&) { return new kv::AIView(store); }}};
}

kv::AIView* aiPage(kv::DashboardView& view) {
    return qobject_cast<kv::AIView*>(view.currentPage());
}

// Every label and bubble has the room its text needs.
void checkTexts(QWidget* root, const QString& what) {
    for (auto* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->text().isEmpty()) continue;
        const QString name = what + " " + label->objectName() + ": " + label->text().left(30);
        if (label->wordWrap())
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(name));
        else
            QVERIFY2(label->width() >= label->sizeHint().width() &&
                         label->height() >= label->sizeHint().height(),
                     qPrintable(name));
    }
}
} // namespace

class AIPageTest : public kt::EnglishHomeTest {
    Q_OBJECT
    std::unique_ptr<kt::StubRelay> relay;
    std::unique_ptr<kv::DashStore> store;

    void connectRelay(int allowance = 20) {
        kv::AIGate::setForTest(kv::AIGate::Settings{relay->url().toString(), allowance, false});
    }
    // Types a question into the page and sends it with the send button; waits for the answer.
    bool ask(kv::AIView* page, const QString& question, const QString& reply) {
        relay->answer(200, QJsonDocument(QJsonObject{{"reply", reply}}).toJson());
        page->field()->setPlainText(question);
        if (!page->sendButton()->isEnabled()) return false;
        page->sendButton()->click();
        return QTest::qWaitFor([&] { return !page->chat()->sending(); }, 5000);
    }

    // Another page hands a question over and selects the AI page, before the window shows.
    kv::AIView* openWithHandedQuestion(kv::DashboardView& view) {
        store->setAiPrefill(QStringLiteral("Why is Docker so big?"));
        store->setSelection(kv::DashTab::ai);
        view.show();
        return aiPage(view);
    }

private slots:
    void init() {
        kt::EnglishHomeTest::init();
        relay = std::make_unique<kt::StubRelay>();
        store = std::make_unique<kv::DashStore>();
    }
    void cleanup() {
        // A reading the test's page started ends with the test, not in the next one's environment.
        QVERIFY(kv::waitForBackgroundWork(30000));
        kv::setAttachReaderTimeoutForTest(0);
        kv::AIGate::setForTest(std::nullopt);
        store.reset();
        relay.reset();
        kt::EnglishHomeTest::cleanup();
    }

    void withoutARelayAHandedQuestionStaysInTheComposer_data() {
        QTest::addColumn<bool>("pageOpenFirst");
        QTest::newRow("handed over, then the page opens") << false;
        QTest::newRow("handed over to the open page") << true;
    }
    void withoutARelayAHandedQuestionStaysInTheComposer() {
        QFETCH(bool, pageOpenFirst);
        kv::AIGate::setForTest(kv::AIGate::Settings{QString(), 20, false});
        kv::DashboardView view(
            store.get(), [](int) {}, pages());
        kv::AIView* page = nullptr;
        if (pageOpenFirst) {
            store->setSelection(kv::DashTab::ai);
            view.show();
            page = aiPage(view);
            store->setAiPrefill(QStringLiteral("Why is Docker so big?"));
        } else {
            page = openWithHandedQuestion(view);
        }
        QVERIFY(page);
        auto* notice = page->findChild<QLabel*>(QStringLiteral("notConnected"));
        QVERIFY(notice && notice->isVisible());
        QCOMPARE(notice->text(), QStringLiteral("The AI server is not connected yet"));
        QVERIFY(!page->scroller());
        QVERIFY(page->field() && page->field()->isVisible());
        QCOMPARE(page->field()->toPlainText(), QStringLiteral("Why is Docker so big?"));
        QCOMPARE(store->aiPrefill(), std::nullopt);
        // Nothing can go out: the send and attach buttons are off and Return does nothing.
        QVERIFY(!page->sendButton()->isEnabled());
        QVERIFY(!page->attachButton()->isEnabled());
        QVERIFY(!page->caption()->isVisible());
        page->field()->setFocus();
        QTest::keyClick(page->field(), Qt::Key_Return);
        QCOMPARE(page->field()->toPlainText(), QStringLiteral("Why is Docker so big?"));
        QVERIFY(page->chat()->msgs().isEmpty());
        QTest::qWait(50);
        QCOMPARE(relay->requests().size(), 0);
    }

    void aHandedQuestionIsSentAtOnce() {
        connectRelay();
        kv::DashboardView view(
            store.get(), [](int) {}, pages());
        view.show();
        store->setAiPrefill(QStringLiteral("Why is Docker so big?"));
        store->setSelection(kv::DashTab::ai);
        kv::AIView* page = aiPage(view);
        QVERIFY(page);
        QCOMPARE(store->aiPrefill(), std::nullopt);
        QCOMPARE(page->chat()->msgs().size(), 1);
        QCOMPARE(page->chat()->msgs().first().text, QStringLiteral("Why is Docker so big?"));
        QVERIFY(page->chat()->sending());
        QVERIFY(!page->sendButton()->isEnabled());
        QTRY_VERIFY(!page->chat()->sending());
        QCOMPARE(page->chat()->msgs().size(), 2);
        // One handed over while the page is open is taken too.
        store->setAiPrefill(QStringLiteral("And the simulators?"));
        QCOMPARE(page->chat()->msgs().size(), 3);
        QTRY_VERIFY(!page->chat()->sending());
        QCOMPARE(relay->requests().size(), 2);
    }

    void aHandedQuestionOverTheAllowanceStaysInTheField() {
        connectRelay(1);
        kv::AIGate::recordUse();
        kv::DashboardView view(
            store.get(), [](int) {}, pages());
        kv::AIView* page = openWithHandedQuestion(view);
        QCOMPARE(store->aiPrefill(), std::nullopt);
        QCOMPARE(page->field()->toPlainText(), QStringLiteral("Why is Docker so big?"));
        QVERIFY(page->chat()->msgs().isEmpty());
        QVERIFY(page->noteLabel()->isVisible());
        QCOMPARE(page->noteLabel()->text(),
                 QStringLiteral("You used today's 1 questions. Please come back tomorrow."));
        QCOMPARE(page->caption()->text(), QStringLiteral("0/1"));
        QCOMPARE(page->caption()->toolTip(), QStringLiteral("Questions left today"));
    }

    void theComposerSendsOnlyAQuestion() {
        connectRelay(2);
        for (int i = 0; i < 3; ++i) // more answered than allowed: the caption stays at 0
            kv::AIGate::recordUse();
        kv::AIView page(store.get());
        page.resize(900, 600);
        page.show();
        QCOMPARE(page.caption()->text(), QStringLiteral("0/2"));
        QVERIFY(!page.sendButton()->isEnabled());
        page.field()->setFocus();
        QTest::keyClicks(page.field(), QStringLiteral("   "));
        QVERIFY(!page.sendButton()->isEnabled());
        QTest::keyClick(page.field(), Qt::Key_Return);
        QVERIFY(page.chat()->msgs().isEmpty());
        QCOMPARE(page.noteLabel()->isVisible(), false);
        QTest::keyClicks(page.field(), QStringLiteral("hi"));
        QVERIFY(page.sendButton()->isEnabled());
        // Shift+Return starts a new line; the field grows to four lines and then scrolls.
        QList<int> heights{page.field()->height()};
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(page.field(), Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(page.field(), QStringLiteral("more"));
            heights << page.field()->height();
        }
        QCOMPARE(page.field()->toPlainText().count(QLatin1Char('\n')), 6);
        QVERIFY(heights[0] < heights[1] && heights[1] < heights[2] && heights[2] < heights[3]);
        QCOMPARE(heights[4], heights[3]);
        QCOMPARE(heights[6], heights[3]);
        QVERIFY(page.chat()->msgs().isEmpty());
    }

    void aReplyAfterThePageWasLeftIsCountedAndTouchesNothing() {
        connectRelay();
        kv::DashboardView view(
            store.get(), [](int) {}, pages());
        view.show();
        store->setSelection(kv::DashTab::ai);
        QPointer<kv::AIView> page = aiPage(view);
        page->field()->setPlainText(QStringLiteral("Why?"));
        page->sendButton()->click();
        QVERIFY(page->chat()->sending());
        store->setSelection(kv::DashTab::overview);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(page.isNull());
        QCOMPARE(kv::AIGate::usedCount(), 0);
        QTRY_COMPARE(relay->requests().size(), 1);
        QTRY_COMPARE(kv::AIGate::usedCount(), 1);
        // Coming back starts an empty chat with the example question.
        store->setSelection(kv::DashTab::ai);
        kv::AIView* fresh = aiPage(view);
        QVERIFY(fresh->chat()->msgs().isEmpty());
        QVERIFY(fresh->findChild<QLabel*>(QStringLiteral("example"))->isVisibleTo(fresh));
        QCOMPARE(fresh->caption()->text(), QStringLiteral("19/20"));
    }

    void answersAreShownAsPlainText() {
        connectRelay();
        kv::AIView page(store.get());
        page.show();
        QVERIFY(ask(&page, QStringLiteral("Why?"), QStringLiteral("<b>bold</b> <a href='x'>link</a>")));
        const QList<kv::ChatBubble*> bubbles = page.findChildren<kv::ChatBubble*>();
        QCOMPARE(bubbles.size(), 2);
        for (kv::ChatBubble* bubble : bubbles)
            QCOMPARE(bubble->textFormat(), Qt::PlainText);
        QCOMPARE(bubbles.last()->text(), QStringLiteral("<b>bold</b> <a href='x'>link</a>"));
        QVERIFY(!bubbles.last()->mine());
    }

    void aScreenshotIsReadWhileTheWindowStaysResponsive() {
        connectRelay();
        const QImage image =
            kt::textImage({QStringLiteral("Swap used 6.2GB"), QStringLiteral("스왑 사용량")}, 1000);
        const QString path = home->file(QStringLiteral("screen.png"));
        QVERIFY(image.save(path));
        kv::AIView page(store.get());
        page.show();
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(5);
        QSignalSpy done(&page, &kv::AIView::attachmentsRead);
        page.addFiles({path});
        QVERIFY(page.reading());
        QVERIFY(!page.attachButton()->isEnabled());
        QVERIFY(done.wait(120000)); // recognition is slow on a loaded machine, more so with sanitizers
        QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks))); // the event loop ran meanwhile
        QCOMPARE(page.chat()->files().size(), 1);
        QVERIFY(page.chat()->files().first().text.contains(QStringLiteral("Swap")));
        QVERIFY(page.chipRow()->isVisible());
        QCOMPARE(page.chipRow()->findChild<QLabel*>(QStringLiteral("chipName"))->text(),
                 QStringLiteral("screen.png"));
        // Removing the only chip hides the row.
        page.chipRow()->findChild<QToolButton*>(QStringLiteral("removeChip"))->click();
        QTRY_VERIFY(!page.chipRow()->isVisible());
        QVERIFY(page.chat()->files().isEmpty());
    }

    void thePickerTakesSeveralFilesOfTheReadableKinds() {
        connectRelay();
        kv::AIView page(store.get());
        page.show();
        page.attachButton()->click();
        auto* dialog = page.findChild<QFileDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(dialog->nameFilters(), QStringList{kv::attachmentNameFilter()});
        dialog->reject();
    }

    void aPageLeftWhileReadingDropsTheResult() {
        connectRelay();
        const QString path = home->file(QStringLiteral("a.txt"));
        QVERIFY(kt::writeFile(path, "text"));
        auto* page = new kv::AIView(store.get());
        page->addFiles({path});
        delete page;
        QTest::qWait(100); // the job ends with nobody to hand its result to
        // A PDF still being read: its reader is ended with the page.
        const QString slow = home->file(QStringLiteral("slow.pdf"));
        QVERIFY(kt::writeInflatingPdf(slow, kt::textOnOneSpot(131072)));
        page = new kv::AIView(store.get());
        page->addFiles({slow});
        QTRY_VERIFY_WITH_TIMEOUT(!kt::readerProcesses().isEmpty(), 10000);
        delete page;
        QTRY_VERIFY_WITH_TIMEOUT(kt::readerProcesses().isEmpty(), 2000);
    }

    // Removing the chip of a file being read (or waiting its turn) stops reading it; the page is
    // free again at once, and the other files of the pick are still read.
    void removingAFileBeingReadStopsIt_data() {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("attached");
        QTest::newRow("the PDF being read")
            << QStringList{"slow.pdf"} << QStringList{"slow.pdf"} << QStringList{};
        QTest::newRow("the PDF being read, a text file after it")
            << QStringList{"slow.pdf", "notes.txt"} << QStringList{"slow.pdf"} << QStringList{"notes.txt"};
        QTest::newRow("one waiting its turn, then the one being read")
            << QStringList{"slow.pdf", "later.pdf"} << QStringList{"later.pdf", "slow.pdf"} << QStringList{};
    }
    void removingAFileBeingReadStopsIt() {
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, attached);
        connectRelay();
        kv::setAttachReaderTimeoutForTest(120); // what ends the reading is the removal
        QStringList paths;
        for (const QString& name : chosen) {
            paths << home->file(name);
            if (name.endsWith(QStringLiteral(".pdf")))
                QVERIFY(kt::writeInflatingPdf(paths.last(), kt::textOnOneSpot(131072)));
            else
                QVERIFY(kt::writeFile(paths.last(), "3 daemons, 3.9GB"));
        }
        kv::AIView page(store.get());
        page.show();
        page.field()->setPlainText(QStringLiteral("Why?"));
        QSignalSpy done(&page, &kv::AIView::attachmentsRead);
        page.addFiles(paths);
        QTRY_VERIFY_WITH_TIMEOUT(!kt::readerProcesses().isEmpty(), 10000);
        const auto chipNames = [&](const QString& kind) {
            QStringList names;
            for (QWidget* chip : page.chipRow()->findChildren<QWidget*>(kind))
                names << chip->findChild<QLabel*>(QStringLiteral("chipName"))->text();
            return names;
        };
        QCOMPARE(chipNames(QStringLiteral("pendingChip")), chosen);
        QVERIFY(!page.attachButton()->isEnabled());
        QVERIFY(!page.sendButton()->isEnabled());
        QElapsedTimer clock;
        for (const QString& name : removed) {
            for (QWidget* chip : page.chipRow()->findChildren<QWidget*>(QStringLiteral("pendingChip")))
                if (chip->findChild<QLabel*>(QStringLiteral("chipName"))->text() == name)
                    chip->findChild<QToolButton*>(QStringLiteral("removeChip"))->click();
            clock.start();
            QTRY_VERIFY(!chipNames(QStringLiteral("pendingChip")).contains(name));
        }
        QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1, 5000);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!page.reading());
        QVERIFY(kt::readerProcesses().isEmpty());
        QVERIFY(page.attachButton()->isEnabled());
        QVERIFY(page.sendButton()->isEnabled());
        QCOMPARE(chipNames(QStringLiteral("chip")), attached);
        QStringList names;
        for (const kv::Attach& file : page.chat()->files())
            names << file.name;
        QCOMPARE(names, attached);
        QCOMPARE(page.chat()->note(), QString()); // a removed file is no failure
        QCOMPARE(page.chipRow()->isVisible(), !attached.isEmpty());
    }

    void pictures_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ko") << "ko";
    }
    void pictures() {
        QFETCH(QString, language);
        kt::useLanguage(language);
        const bool ko = language == u"ko";
        store->setLevelRaw(1);
        store->setHeroRaw(QStringLiteral("iOS 시뮬레이터"));
        store->setHeroBytes(4.8 * GB);

        // Not connected, with a question handed over by another page.
        kv::AIGate::setForTest(kv::AIGate::Settings{QString(), 20, false});
        {
            store->setAiPrefill(ko ? QStringLiteral("Docker는 왜 이렇게 큰가요?")
                                   : QStringLiteral("Why is Docker so big?"));
            store->setSelection(kv::DashTab::ai);
            kv::DashboardView view(
                store.get(), [](int) {}, pages());
            for (const QSize size : {QSize(1120, 800), QSize(1000, 560)}) {
                view.resize(size);
                view.show();
                QVERIFY(QTest::qWaitForWindowExposed(&view));
                QCoreApplication::processEvents();
                checkTexts(&view, language + " not connected");
                QVERIFY(view.grab().save(kt::screenshotDir() + QStringLiteral("/ai-notconnected-%1-%2x%3.png")
                                                                   .arg(language)
                                                                   .arg(size.width())
                                                                   .arg(size.height())));
            }
        }

        // A conversation with an attachment, then a new question being written.
        connectRelay();
        store->setSelection(kv::DashTab::overview);
        kv::DashboardView view(
            store.get(), [](int) {}, pages());
        view.resize(1120, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        store->setSelection(kv::DashTab::ai);
        kv::AIView* page = aiPage(view);
        const QString log = home->file(QStringLiteral("build.log"));
        QVERIFY(kt::writeFile(log, "** BUILD SUCCEEDED ** 412.7 s\nswap: 6.1G used\n"));
        QSignalSpy read(page, &kv::AIView::attachmentsRead);
        page->addFiles({log});
        QVERIFY(read.wait(5000));
        QVERIFY(
            ask(page,
                ko ? QStringLiteral("빌드할 때마다 메모리 압박이 노란색이 돼요. 무엇을 꺼야 할까요?")
                   : QStringLiteral("Memory pressure turns yellow whenever I build. What should I close?"),
                ko ? QStringLiteral(
                         "지금 메모리를 가장 많이 쓰는 것은 iOS 시뮬레이터(4.8GB)입니다. 쓰지 않는 "
                         "시뮬레이터를 끄고 다시 빌드해 보세요. 5분 동안 스왑 쓰기가 300MB라면 빌드 중에 "
                         "메모리가 모자란다는 뜻입니다.")
                   : QStringLiteral(
                         "Your largest memory user is the iOS Simulator at 4.8GB. Shut down the "
                         "simulators you are not using, then build again. 300MB of swap writes in five "
                         "minutes means the Mac runs short of memory while it builds.")));
        QVERIFY(ask(
            page,
            ko ? QStringLiteral("DerivedData는 지워도 되나요?")
               : QStringLiteral("Is it safe to delete DerivedData?"),
            ko ? QStringLiteral("네. Xcode가 빌드할 때 쌓아 둔 임시 파일이라 다음 빌드 때 다시 만들어집니다. "
                                "첫 빌드만 조금 오래 걸립니다.")
               : QStringLiteral("Yes. DerivedData holds temporary build files; Xcode makes them again on the "
                                "next build, which is a little slower the first time.")));
        const QString notes = home->file(QStringLiteral("gradle-daemons.txt"));
        QVERIFY(kt::writeFile(notes, "3 daemons, 3.9GB"));
        page->addFiles({notes});
        QVERIFY(read.wait(5000));
        page->field()->setPlainText(ko ? QStringLiteral("Gradle 데몬도 끄는 게 좋을까요?")
                                       : QStringLiteral("Should I stop the Gradle daemons too?"));
        QCOMPARE(page->chat()->msgs().size(), 4);
        QVERIFY(page->chat()->msgs().first().text.contains(QStringLiteral("📎 build.log")));
        for (const QSize size : {QSize(1120, 800), QSize(1000, 560)}) {
            view.resize(size);
            QCoreApplication::processEvents();
            QTest::qWait(20);
            checkTexts(&view, language + " chat");
            for (auto* bubble : page->findChildren<kv::ChatBubble*>())
                QVERIFY(bubble->width() <= page->scroller()->viewport()->width() - 30 - 30 - 80 + 1);
            QVERIFY(view.grab().save(
                kt::screenshotDir() +
                QStringLiteral("/ai-chat-%1-%2x%3.png").arg(language).arg(size.width()).arg(size.height())));
        }

        // The question going out while the relay thinks, and a file that could not be read.
        relay->setMode(kt::StubRelay::Mode::silent);
        page->sendButton()->click();
        QVERIFY(page->chat()->sending());
        const QString gif = home->file(QStringLiteral("chart.gif"));
        QVERIFY(kt::writeFile(gif, "GIF89a"));
        page->chat()->addAttachments(kv::readAttachments({gif}, 0));
        QTest::qWait(50);
        QVERIFY(page->noteLabel()->isVisible());
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("sendingSpinner"))->isVisible());
        checkTexts(&view, language + " sending");
        QVERIFY(view.grab().save(kt::screenshotDir() + QStringLiteral("/ai-sending-%1.png").arg(language)));

        // A PDF being read, its chip ready to stop it.
        const QString slow = home->file(QStringLiteral("slow.pdf"));
        QVERIFY(kt::writeInflatingPdf(slow, kt::textOnOneSpot(131072)));
        page->addFiles({slow});
        QTest::qWait(50);
        QVERIFY(page->chipRow()->findChild<QWidget*>(QStringLiteral("pendingChip"))->isVisible());
        checkTexts(&view, language + " reading");
        QVERIFY(view.grab().save(kt::screenshotDir() + QStringLiteral("/ai-reading-%1.png").arg(language)));
    }
};

KELVRIN_TEST(AIPageTest)
#include "tst_aipage.moc"
