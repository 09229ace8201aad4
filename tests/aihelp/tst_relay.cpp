// The question as it goes to a relay on this machine, and every kind of answer it can get back.
#include "aihelp/aichat.h"
#include "aihelp/relay.h"
#include "core/text/text.h"
#include "dashboard/dashstore.h"
#include "platform/userdefaults.h"
#include "stubrelay.h"
#include "testmain.h"
#include "testutil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
// 2 to the power of 30, so that the byte counts given to the store come out as round GB figures in
// the context line.
constexpr double GB = 1073741824.0;
const QString failed = QStringLiteral("Connection failed. Please try again in a moment.");

// Parses the body of one request, by default the latest. An index out of range, or no request at
// all, gives an empty object through value(), so a comparison fails where an unchecked access
// would crash.
QJsonObject sentBody(const kt::StubRelay& relay, qsizetype index = -1) {
    const auto& requests = relay.requests();
    return QJsonDocument::fromJson(requests.value(index < 0 ? requests.size() - 1 : index).body).object();
}
} // namespace

class RelayTest : public kt::EnglishHomeTest {
    Q_OBJECT
    std::unique_ptr<kt::StubRelay> relay;
    // The figures in the context line come from here. Each test gets a new store, so what it does
    // not set is still at its starting value.
    std::unique_ptr<kv::DashStore> store;

    void useRelay(const QString& address, int allowance = 20) {
        // Replaces whatever address the environment, the settings file or the build would give
        // until cleanup takes it away. The default allowance of 20 is the number that appears in
        // the expected quota message.
        kv::AIGate::setForTest(kv::AIGate::Settings{address, allowance, false});
    }
    // Sends text and waits for the answer to be handled.
    bool ask(kv::AIChat& chat, const QString& text) {
        chat.setInput(text);
        chat.send(*store);
        // Sending starts inside send(), so a chat that is not sending now has refused the question
        // and no answer will come. QVERIFY(ask(...)) thus checks both that it was sent and that it
        // was handled.
        if (!chat.sending()) return false;
        // The wait runs the event loop, which the network traffic needs. Its 5 seconds are well
        // above the 300 and 400 ms relay time limits that tests set, so a silent relay ends by its
        // own limit first.
        return QTest::qWaitFor([&] { return !chat.sending(); }, 5000);
    }

    // "Why?" with one attached file, in a chat that cannot send it.
    void sendWithAttachment(kv::AIChat& chat) {
        // The pick is put together by hand, so no file has to exist or be read.
        kv::AttachPick pick;
        pick.files << kv::AttachPick::File{QStringLiteral("log.txt"), QStringLiteral("text")};
        chat.addAttachments(pick);
        chat.setInput(QStringLiteral("Why?"));
        chat.send(*store);
        // A failed check in a helper returns only from the helper: the test is marked as failed,
        // but the caller carries on.
        QVERIFY(!chat.sending());
    }

private slots:
    void init() {
        // The base class goes first, as the rest works on the home it sets up. A relay address in
        // the environment of whoever runs the tests is then removed, and the stub has to exist
        // before its address can be handed to the gate.
        kt::EnglishHomeTest::init();
        qunsetenv("KELVRIN_AI_RELAY");
        relay = std::make_unique<kt::StubRelay>();
        store = std::make_unique<kv::DashStore>();
        useRelay(relay->url().toString());
    }
    void cleanup() {
        // Undone here and not in the tests, so that a check failing halfway leaves no environment
        // variable, time limit or gate settings behind for the next test. The base class comes
        // last, the reverse of init.
        qunsetenv("KELVRIN_AI_RELAY");
        kv::setRelayTimeoutForTest(0);
        kv::AIGate::setForTest(std::nullopt);
        store.reset();
        relay.reset();
        kt::EnglishHomeTest::cleanup();
    }

    void theRequestHasItsShape() {
        store->setLevelRaw(1);
        store->setHeroRaw(QStringLiteral("크롬"));
        store->setHeroBytes(3.5 * GB);
        store->setSwapRecent(300 * 1048576.0);
        store->setDiskNow(42 * GB);
        // Exactly halfway between two values with one decimal. The context line below expects it
        // as 1.2GB, not 1.3GB.
        store->setCompressed(1.25 * GB);
        kv::AIChat chat;
        QVERIFY(ask(chat, QStringLiteral("  Why is it slow?\n")));
        QCOMPARE(relay->requests().size(), 1);
        const kt::StubRelay::Request& request = relay->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/v1/ask")); // exactly the address, nothing added
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        QVERIFY(request.header("cookie").isEmpty());
        QVERIFY(request.header("authorization").isEmpty());
        const QJsonObject body = sentBody(*relay);
        // keys() comes back sorted, hence the alphabetical list. Comparing the whole list means
        // that a field added to the request fails here, so nothing more can be sent unnoticed.
        QCOMPARE(body.keys(),
                 (QStringList{"attachments", "context", "device", "history", "lang", "question"}));
        QCOMPARE(body["device"].toString(), kv::AIGate::deviceId());
        QCOMPARE(body["question"].toString(), QStringLiteral("Why is it slow?"));
        // A missing field would read as an empty text too, but the list of keys has already shown
        // that it is there.
        QCOMPARE(body["attachments"].toString(), QString());
        // The question being asked is not part of its own history, although the chat already lists
        // it as a message.
        QCOMPARE(body["history"].toArray().size(), 0);
        QCOMPARE(body["lang"].toString(), QStringLiteral("en"));
        QCOMPARE(body["context"].toString(),
                 QStringLiteral(
                     "state=getting tight, largest=크롬 3.5GB, swap writes (5 min)=300MB, disk free=42.0GB, "
                     "compressed memory=1.2GB"));
        QCOMPARE(chat.msgs().first().text, QStringLiteral("Why is it slow?"));
        QVERIFY(chat.msgs().first().mine);
    }

    void theContextLineFollowsTheLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("expected");
        // With nothing set in the store the name of the largest item is empty, which leaves "=
        // 0KB" with its space, and each amount reads 0KB.
        QTest::newRow("ko, nothing known yet")
            << "ko" << 0 << "상태=여유, 최대 요소= 0KB, 스왑 쓰기(5분)=0KB, 디스크 여유=0KB, 압축 메모리=0KB";
        QTest::newRow("de stays English") << "de" << 2
                                          << "state=under pressure, largest= 0KB, swap writes (5 min)=0KB, "
                                             "disk free=0KB, compressed memory=0KB";
        // A level above 2 is worded like 2, so an unexpected number reads as the most serious
        // state and not as a calm one.
        QTest::newRow("en, odd level") << "en" << 7
                                       << "state=under pressure, largest= 0KB, swap writes (5 min)=0KB, disk "
                                          "free=0KB, compressed memory=0KB";
    }
    void theContextLineFollowsTheLanguage() {
        QFETCH(QString, language);
        QFETCH(int, level);
        QFETCH(QString, expected);
        kt::useLanguage(language);
        store->setLevelRaw(level);
        kv::AIChat chat;
        QVERIFY(ask(chat, QStringLiteral("q")));
        QCOMPARE(sentBody(*relay)["context"].toString(), expected);
        // The language goes out as chosen even where the context line falls back to English: the
        // German row has an English context and lang "de".
        QCOMPARE(sentBody(*relay)["lang"].toString(), language);
    }

    void everyAnswer_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        // Whether the question uses up part of the allowance: 1 only in the rows where a reply in
        // text form came back, 0 for errors and failures.
        QTest::addColumn<int>("counted");
        using M = kt::StubRelay::Mode;
        QTest::newRow("reply") << int(M::answer) << 200 << QByteArray(R"({"reply":"Close the simulator."})")
                               << "Close the simulator." << 1;
        // The body decides, not the HTTP status: a reply that arrives with 500 is shown and
        // counted like any other.
        QTest::newRow("reply with status 500")
            << int(M::answer) << 500 << QByteArray(R"({"reply":"Still fine"})") << "Still fine" << 1;
        QTest::newRow("reply wins over error")
            << int(M::answer) << 200 << QByteArray(R"({"reply":"R","error":"E"})") << "R" << 1;
        QTest::newRow("reply as markup stays text")
            << int(M::answer) << 200 << QByteArray(R"({"reply":"<b>bold</b> <img src=x>"})")
            << "<b>bold</b> <img src=x>" << 1;
        // Without a code the relay's own error text is shown. With a known one, as in the next two
        // rows, the program's wording takes its place and "x" is dropped.
        QTest::newRow("error without a code")
            << int(M::answer) << 429 << QByteArray(R"({"error":"Slow down"})") << "Slow down" << 0;
        QTest::newRow("error busy") << int(M::answer) << 503
                                    << QByteArray(R"({"error":"x","error_code":"busy"})")
                                    << "The AI help is busy right now. Please try again a little later." << 0;
        // The message follows the allowance set here, which is daily, and not the month named in
        // the code.
        QTest::newRow("quota_month while daily")
            << int(M::answer) << 200 << QByteArray(R"({"error":"x","error_code":"quota_month"})")
            << "You used today's 20 questions. Please come back tomorrow." << 0;
        // A code that is not text is treated as if there were none, so the relay's own text is
        // shown.
        QTest::newRow("error code not a text")
            << int(M::answer) << 200 << QByteArray(R"({"error":"Own text","error_code":5})") << "Own text"
            << 0;
        // The reply has to be text. A number counts as no reply, and as there is no error either,
        // the general failure message is left.
        QTest::newRow("reply is a number")
            << int(M::answer) << 200 << QByteArray(R"({"reply":5})") << failed << 0;
        QTest::newRow("not JSON") << int(M::answer) << 502 << QByteArray("<html>Bad gateway</html>") << failed
                                  << 0;
        QTest::newRow("JSON array") << int(M::answer) << 200 << QByteArray(R"(["reply"])") << failed << 0;
        QTest::newRow("empty body") << int(M::answer) << 204 << QByteArray() << failed << 0;
        // In the last three rows the stub's mode decides what happens, so their status 0 and empty
        // body only fill the columns.
        QTest::newRow("connection dropped") << int(M::drop) << 0 << QByteArray() << failed << 0;
        QTest::newRow("no answer within the time limit")
            << int(M::silent) << 0 << QByteArray() << failed << 0;
        QTest::newRow("answer over 1 MB") << int(M::flood) << 0 << QByteArray() << failed << 0;
    }
    void everyAnswer() {
        QFETCH(int, mode);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        QFETCH(int, counted);
        relay->answer(status, body);
        relay->setMode(kt::StubRelay::Mode(mode));
        // Short enough for the silent row to end quickly, and far below the 5 seconds that ask()
        // waits.
        kv::setRelayTimeoutForTest(400);
        kv::AIChat chat;
        QVERIFY(ask(chat, QStringLiteral("Why?")));
        // The question and one answer. A failure is shown as an answer too, so there are always
        // two messages.
        QCOMPARE(chat.msgs().size(), 2);
        QCOMPARE(chat.msgs().last().text, shown);
        QVERIFY(!chat.msgs().last().mine);
        QCOMPARE(chat.note(), QString()); // answers never go to the note
        QCOMPARE(kv::AIGate::usedCount(), counted);
        // One question is one request, also when the connection drops before an answer.
        QCOMPARE(relay->requests().size(), 1);
        // An unanswered question comes back to the composer to be sent again.
        QCOMPARE(chat.input(), counted ? QString() : QStringLiteral("Why?"));
    }

    void aRedirectIsNotFollowed_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sameRelay");
        // 307 and 308 tell a client to repeat the POST with its body, which would hand the
        // question to another host. 302 and 303 usually become a GET without it. None of them may
        // be followed.
        QTest::newRow("307 to another host") << 307 << false;
        QTest::newRow("308 to another host") << 308 << false;
        QTest::newRow("302 to another host") << 302 << false;
        QTest::newRow("303 to another host") << 303 << false;
        QTest::newRow("307 to another path of the relay") << 307 << true;
    }
    void aRedirectIsNotFollowed() {
        QFETCH(int, status);
        QFETCH(bool, sameRelay);
        kt::StubRelay elsewhere;
        // The other relay has a good reply ready, so a redirect that was followed would show up as
        // text in the chat and as a counted use.
        elsewhere.answer(200, R"({"reply":"Answered elsewhere"})");
        const QUrl target = sameRelay ? relay->url(QStringLiteral("/v2/ask")) : elsewhere.url();
        relay->answer(status, "<a href=\"" + target.toEncoded() + "\">Moved</a>",
                      "Location: " + target.toEncoded() + "\r\n");
        kv::AIChat chat;
        QVERIFY(ask(chat, QStringLiteral("Why?")));
        // Gives a late second request time to arrive before the counts are checked.
        QTest::qWait(100);
        QCOMPARE(elsewhere.requests().size(), 0);
        // For the redirect within the same relay this is the telling check, since following it
        // would make 2 requests here while the other stub stays at 0.
        QCOMPARE(relay->requests().size(), 1);
        QCOMPARE(chat.msgs().last().text, failed);
        QCOMPARE(kv::AIGate::usedCount(), 0);
    }

    void theTimeLimitCutsASilentRelay() {
        relay->setMode(kt::StubRelay::Mode::silent);
        kv::setRelayTimeoutForTest(300);
        kv::AIChat chat;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(ask(chat, QStringLiteral("Anyone?")));
        // The lower bound lies a little under 300 ms because timers may fire slightly early. The
        // upper one is below the 5 seconds of ask(), so the relay limit must be what ended the
        // wait.
        QVERIFY(clock.elapsed() >= 250 && clock.elapsed() < 3000);
        QCOMPARE(chat.msgs().last().text, failed);
    }

    void theHistoryHoldsTheLastSixMessages() {
        kv::AIChat chat;
        QList<int> sizes;
        for (int i = 1; i <= 5; ++i) {
            relay->answer(200, QStringLiteral(R"({"reply":"answer %1"})").arg(i).toUtf8());
            QVERIFY(ask(chat, QStringLiteral("question %1").arg(i)));
            sizes << int(sentBody(*relay)["history"].toArray().size());
        }
        // Every round adds a question and an answer, so before round n there are 2(n - 1)
        // messages: 0, 2, 4, 6 and 8, the last cut to 6.
        QCOMPARE(sizes, (QList<int>{0, 2, 4, 6, 6}));
        const QJsonArray fifth = sentBody(*relay)["history"].toArray();
        // Before the fifth question there are eight messages. The last six begin at question 2 and
        // end at answer 4, oldest first.
        QCOMPARE(fifth.first().toObject(), (QJsonObject{{"role", "user"}, {"content", "question 2"}}));
        QCOMPARE(fifth.last().toObject(), (QJsonObject{{"role", "assistant"}, {"content", "answer 4"}}));
        QCOMPARE(kv::AIGate::usedCount(), 5);
    }

    void historyEntriesAreCutTo600Characters() {
        kv::AIChat chat;
        relay->answer(200, QJsonDocument(QJsonObject{{"reply", QString(900, QLatin1Char('a'))}}).toJson());
        QVERIFY(ask(chat, QStringLiteral("first")));
        QVERIFY(ask(chat, QStringLiteral("second")));
        const QJsonArray history = sentBody(*relay)["history"].toArray();
        // Entry 0 is the first question and entry 1 its reply of 900 characters, of which 600 are
        // sent along.
        QCOMPARE(history[1].toObject()["content"].toString(), QString(600, QLatin1Char('a')));
    }

    void whatIsNotSent_data() {
        QTest::addColumn<QString>("input");
        QTest::newRow("empty") << "";
        QTest::newRow("spaces and newlines") << "  \n\t \n ";
    }
    void whatIsNotSent() {
        QFETCH(QString, input);
        kv::AIChat chat;
        chat.setInput(input);
        chat.send(*store);
        QVERIFY(!chat.sending());
        QVERIFY(chat.msgs().isEmpty());
        QCOMPARE(chat.note(), QString());
        // A request sent by mistake would need a moment to reach the stub, so an immediate count
        // of 0 would prove little. The same pause is used after the refused question further down.
        QTest::qWait(50);
        QCOMPARE(relay->requests().size(), 0);
    }

    void aLongQuestionIsCutTo700Characters() {
        kv::AIChat chat;
        // Each of these Korean characters takes 3 bytes in UTF-8, so 700 of them are 2100 bytes:
        // the limit counts characters, not bytes. The X is number 701 and must be gone.
        const QString question = QString(700, QChar(u'가')) + QStringLiteral("X");
        QVERIFY(ask(chat, question));
        QCOMPARE(sentBody(*relay)["question"].toString(), QString(700, QChar(u'가')));
        // The chat shows the question as it was sent, cut in the same way.
        QCOMPARE(chat.msgs().first().text, QString(700, QChar(u'가')));
    }

    void oneRequestAtATime() {
        // A silent relay keeps the first question under way for 300 ms, so the second send surely
        // falls into that time.
        relay->setMode(kt::StubRelay::Mode::silent);
        kv::setRelayTimeoutForTest(300);
        kv::AIChat chat;
        chat.setInput(QStringLiteral("one"));
        chat.send(*store);
        chat.setInput(QStringLiteral("two"));
        chat.send(*store);
        // The second send does nothing at all: no message is added and its text stays in the
        // composer.
        QCOMPARE(chat.msgs().size(), 1);
        QCOMPARE(chat.input(), QStringLiteral("two"));
        QTRY_VERIFY(!chat.sending());
        QCOMPARE(relay->requests().size(), 1);
        // Something new was typed meanwhile: the failed question does not overwrite it.
        QCOMPARE(chat.input(), QStringLiteral("two"));
    }

    void aUsedUpAllowanceKeepsTheQuestion() {
        // Replaces the allowance of 20 from init with 2, which the two recorded uses then exhaust.
        useRelay(relay->url().toString(), 2);
        kv::AIGate::recordUse();
        kv::AIGate::recordUse();
        kv::AIChat chat;
        sendWithAttachment(chat);
        QCOMPARE(chat.note(), QStringLiteral("You used today's 2 questions. Please come back tomorrow."));
        QCOMPARE(chat.input(), QStringLiteral("Why?"));
        QCOMPARE(chat.files().size(), 1);
        // The refusal appears in the note and not as a message, and the question and its file stay
        // ready to be sent later.
        QVERIFY(chat.msgs().isEmpty());
        QTest::qWait(50);
        QCOMPARE(relay->requests().size(), 0);
    }

    void aBadAddressKeepsTheQuestionAndSaysWhy_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("plain http to another host") << "http://relay.example.com/ask";
        QTest::newRow("not a URL") << "::not a url::";
    }
    void aBadAddressKeepsTheQuestionAndSaysWhy() {
        QFETCH(QString, address);
        useRelay(address);
        kv::AIChat chat;
        sendWithAttachment(chat);
        QCOMPARE(chat.input(), QStringLiteral("Why?"));
        QCOMPARE(chat.files().size(), 1);
        // Only the explanation is in the chat, as a message from the other side. The question is
        // not listed, since it never left the composer.
        QCOMPARE(chat.msgs().size(), 1);
        QVERIFY(!chat.msgs().first().mine);
        QVERIFY(chat.msgs().first().text.contains(QStringLiteral("not valid")));
        // The explanation is text a user may copy to others, so the device id must not be part of
        // it.
        QVERIFY(!chat.msgs().first().text.contains(kv::AIGate::deviceId()));
        QCOMPARE(kv::AIGate::usedCount(), 0);
    }

    // "STUB" stands for the test relay's address; a null text is not set at all.
    void theAddressMayComeFromTheEnvironmentOrTheSettingsFile_data() {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("sent");
        // Names under .invalid never resolve, so choosing this address over the environment's
        // could not pass by accident.
        const QString other = QStringLiteral("https://file.example.invalid/ask");
        const QString remoteHttp = QStringLiteral("http://relay.example.com/ask");
        QTest::newRow("neither: the build's, none here") << QString() << QString() << "" << false;
        QTest::newRow("settings file") << QString() << "STUB"
                                       << "STUB" << true;
        QTest::newRow("environment") << "STUB" << QString() << "STUB" << true;
        QTest::newRow("environment before the file") << "STUB" << other << "STUB" << true;
        // A variable that holds only a space is set but counts as no address, unlike the null
        // text, which leaves it unset.
        QTest::newRow("blank environment leaves the file's") << " "
                                                             << "STUB"
                                                             << "STUB" << true;
        QTest::newRow("plain http to another host from the file")
            << QString() << remoteHttp << remoteHttp << false;
        // The environment comes first even when its address is refused: there is no falling back
        // to the good one in the file.
        QTest::newRow("plain http to another host from the environment")
            << remoteHttp << "STUB" << remoteHttp << false;
    }
    void theAddressMayComeFromTheEnvironmentOrTheSettingsFile() {
        QFETCH(QString, environment);
        QFETCH(QString, file);
        QFETCH(QString, address);
        QFETCH(bool, sent);
        // Takes the text by value because replace() changes it in place.
        const auto stub = [&](QString text) { return text.replace("STUB", relay->url().toString()); };
        // Takes away the settings that init gave the gate. As long as they stand, neither the
        // environment nor the file is consulted.
        kv::AIGate::setForTest(std::nullopt);
        if (!environment.isNull()) qputenv("KELVRIN_AI_RELAY", stub(environment).toUtf8());
        if (!file.isNull()) {
            // Written by hand beside what the program keeps there, as a user would.
            const QString path = kv::defaults::filePath();
            QFile settings(path);
            // Opened for appending, so the lines already in the file stay as they are.
            QVERIFY(settings.open(QIODevice::Append));
            settings.write("aiRelay=" + stub(file).toUtf8() + "\n");
            // Closed before the settings are loaded again, as the new line may still be in the
            // buffer until then.
            settings.close();
            kv::defaults::setFilePath(path); // read afresh, as a new run would
        }
        // A refused address is still returned as it was written. Whether it may be used is decided
        // when sending.
        QCOMPARE(kv::AIGate::relayURL(), stub(address));
        kv::AIChat chat;
        chat.setInput(QStringLiteral("Why?"));
        chat.send(*store);
        // Checked straight after send(): a refusal is known at once, without waiting for the
        // network. The retry that follows then passes immediately for the rows that are not sent.
        QCOMPARE(chat.sending(), sent);
        QTRY_VERIFY(!chat.sending());
        QCOMPARE(relay->requests().size(), sent ? 1 : 0);
        QCOMPARE(chat.msgs().size(), sent ? 2 : 1);
        if (!sent) QVERIFY(chat.msgs().first().text.contains(QStringLiteral("not valid")));
    }

    void attachmentTextSharesOneBudget() {
        kv::AIChat chat;
        kv::AttachPick pick;
        // The three texts share 5000 characters in order: a.txt takes 4000, b.txt gets the
        // remaining 1000, and c.txt gets nothing and loses its heading as well.
        pick.files << kv::AttachPick::File{QStringLiteral("a.txt"), QString(4000, QLatin1Char('a'))}
                   << kv::AttachPick::File{QStringLiteral("b.txt"), QString(4000, QLatin1Char('b'))}
                   << kv::AttachPick::File{QStringLiteral("c.txt"), QStringLiteral("ccc")};
        chat.addAttachments(pick);
        QCOMPARE(chat.files().size(), 3);
        QVERIFY(ask(chat, QStringLiteral("See these")));
        // The headings and line breaks come on top of the budget: the 4000 and 1000 characters of
        // file text alone make up the 5000.
        QCOMPARE(sentBody(*relay)["attachments"].toString(),
                 QStringLiteral("[첨부 a.txt]\n") + QString(4000, QLatin1Char('a')) +
                     QStringLiteral("\n[첨부 b.txt]\n") + QString(1000, QLatin1Char('b')) +
                     QStringLiteral("\n"));
        // The message names all three files, including the one for which no room was left.
        QCOMPARE(chat.msgs().first().text, QStringLiteral("See these\n📎 a.txt, b.txt, c.txt"));
        QVERIFY(chat.files().isEmpty());
        // The next question's history carries the 📎 line.
        QVERIFY(ask(chat, QStringLiteral("And?")));
        QCOMPARE(sentBody(*relay)["history"].toArray().first().toObject()["content"].toString(),
                 QStringLiteral("See these\n📎 a.txt, b.txt, c.txt"));
    }

    void aReplyAfterTheChatIsGoneIsStillCounted() {
        // On the heap, so that it can be destroyed while its request is still under way.
        auto* chat = new kv::AIChat;
        chat->setInput(QStringLiteral("Why?"));
        chat->send(*store);
        QVERIFY(chat->sending());
        delete chat;
        // The use is recorded when the reply arrives, which must work without the chat. Otherwise
        // closing it early would give answers that are not counted.
        QTRY_COMPARE(kv::AIGate::usedCount(), 1);
    }
};

KELVRIN_TEST(RelayTest)
#include "tst_relay.moc"
