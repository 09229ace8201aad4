// The AI help's gate: which relay addresses are taken, the device identity, the per-period counter
// and the texts of a used-up allowance and of the relay's failure answers.
#include "aihelp/aigate.h"
#include "core/clock.h"
#include "core/text/text.h"
#include "platform/userdefaults.h"
#include "testmain.h"
#include "testutil.h"

#include <QRegularExpression>
#include <QtTest>

class AIGateTest : public kt::EnglishHomeTest {
    Q_OBJECT

private slots:
    void cleanup() {
        kv::Clock::setForTest({});
        kv::AIGate::setForTest(std::nullopt);
        kt::EnglishHomeTest::cleanup();
    }

    void relayEndpoint_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("taken");
        QTest::newRow("https") << "https://relay.example.com/ask" << true;
        QTest::newRow("https with port") << "https://relay.example.com:8443/v1/ask" << true;
        QTest::newRow("http to a remote host") << "http://relay.example.com/ask" << false;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080/ask" << true;
        QTest::newRow("http to 127.9.9.9") << "http://127.9.9.9/ask" << true;
        QTest::newRow("http to ::1") << "http://[::1]:9000/ask" << true;
        QTest::newRow("http to localhost") << "http://localhost:9000/ask" << true;
        QTest::newRow("http to a name beginning with localhost") << "http://localhost.example.com/" << false;
        QTest::newRow("http to 10.0.0.1") << "http://10.0.0.1/ask" << false;
        QTest::newRow("ftp") << "ftp://relay.example.com/ask" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("no scheme") << "relay.example.com/ask" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("credentials in the address") << "https://user:secret@relay.example.com/" << false;
        QTest::newRow("not a URL") << "https://exa mple.com/" << false;
    }
    void relayEndpoint() {
        QFETCH(QString, address);
        QFETCH(bool, taken);
        const auto url = kv::AIGate::relayEndpoint(address);
        QCOMPARE(url.has_value(), taken);
        if (taken) QCOMPARE(url->toString(), address); // posted to exactly this address
    }

    void theBuiltSettingsLeaveTheHelpUnconnectedByDefault() {
        // This build folder is configured without KELVRIN_AI_RELAY, and the shell's own is not ours.
        qunsetenv("KELVRIN_AI_RELAY");
        QCOMPARE(kv::AIGate::relayURL(), QString());
        QVERIFY(kv::AIGate::maxQuestions() > 0);
    }

    void theDeviceIdIsMadeOnceAndKept() {
        QVERIFY(!kv::defaults::hasValue(QStringLiteral("deviceId")));
        const QString id = kv::AIGate::deviceId();
        QVERIFY(QRegularExpression(
                    QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(id)
                    .hasMatch());
        QCOMPARE(kv::AIGate::deviceId(), id);
        QCOMPARE(kv::defaults::stringValue(QStringLiteral("deviceId")), id);
        // A stored value is used as it is, even an empty one.
        kv::defaults::setString(QStringLiteral("deviceId"), QString());
        QCOMPARE(kv::AIGate::deviceId(), QString());
    }

    void theCounterRollsWithThePeriod_data() {
        QTest::addColumn<bool>("monthly");
        QTest::addColumn<QString>("later"); // local time of the second reading
        QTest::addColumn<int>("countAfter");
        QTest::addColumn<QString>("periodAfter");
        QTest::newRow("day, same day") << false << "2026-03-14T23:59:00" << 2 << "2026-03-14";
        QTest::newRow("day, after midnight") << false << "2026-03-15T00:00:01" << 0 << "2026-03-15";
        QTest::newRow("month, next day") << true << "2026-03-15T09:00:00" << 2 << "2026-03";
        QTest::newRow("month, next month") << true << "2026-04-01T00:00:01" << 0 << "2026-04";
    }
    void theCounterRollsWithThePeriod() {
        QFETCH(bool, monthly);
        QFETCH(QString, later);
        QFETCH(int, countAfter);
        QFETCH(QString, periodAfter);
        kv::AIGate::setForTest(kv::AIGate::Settings{QString(), 5, monthly});
        double now =
            QDateTime::fromString(QStringLiteral("2026-03-14T10:00:00"), Qt::ISODate).toSecsSinceEpoch();
        kv::Clock::setForTest([&now] { return now; });
        QCOMPARE(kv::AIGate::usedCount(), 0);
        kv::AIGate::recordUse();
        kv::AIGate::recordUse();
        QCOMPARE(kv::AIGate::usedCount(), 2);
        QCOMPARE(kv::defaults::stringValue(QStringLiteral("aiDay")),
                 monthly ? QStringLiteral("2026-03") : QStringLiteral("2026-03-14"));
        now = QDateTime::fromString(later, Qt::ISODate).toSecsSinceEpoch();
        QCOMPARE(kv::AIGate::usedCount(), countAfter);
        QCOMPARE(kv::defaults::stringValue(QStringLiteral("aiDay")), periodAfter);
        QCOMPARE(kv::defaults::intValue(QStringLiteral("aiCount")), countAfter);
    }

    void texts_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("monthly");
        QTest::addColumn<QString>("code"); // "-" for none
        QTest::addColumn<QString>("expected");
        const QString day = "You used today's 7 questions. Please come back tomorrow.";
        const QString month = "You used this month's 7 questions. Please come back next month.";
        QTest::newRow("no code: the relay's own text") << "en" << false << "-"
                                                       << "Relay says no";
        QTest::newRow("unknown code: the relay's own text") << "en" << false << "odd"
                                                            << "Relay says no";
        QTest::newRow("quota_day, daily") << "en" << false << "quota_day" << day;
        QTest::newRow("quota_month while daily: the local period") << "en" << false << "quota_month" << day;
        QTest::newRow("quota_day while monthly") << "en" << true << "quota_day" << month;
        QTest::newRow("busy") << "en" << false << "busy"
                              << "The AI help is busy right now. Please try again a little later.";
        QTest::newRow("ko day") << "ko" << false << "quota_day"
                                << "오늘 질문 한도(7개)를 모두 썼습니다. 내일 다시 이용해 주세요.";
        QTest::newRow("ko month") << "ko" << true << "quota_month"
                                  << "이번 달 질문 한도(7개)를 모두 썼습니다. 다음 달에 다시 이용해 주세요.";
        QTest::newRow("ko busy") << "ko" << false << "busy"
                                 << "지금 상담이 많아 잠시 쉽니다. 조금 뒤 다시 해 주세요.";
    }
    void texts() {
        QFETCH(QString, language);
        QFETCH(bool, monthly);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        kt::useLanguage(language);
        kv::AIGate::setForTest(kv::AIGate::Settings{QString(), 7, monthly});
        const std::optional<QString> c = code == u"-" ? std::nullopt : std::optional(code);
        QCOMPARE(kv::AIGate::errorMessage(c, QStringLiteral("Relay says no")), expected);
    }

    void charactersAreGraphemeClusters() {
        // A decomposed Hangul syllable (three jamo) and a flag (two code points) are one each.
        const QString jamo = QString::fromUtf8("\u1100\u1161\u11A8");
        const QString flag = QString::fromUtf8("🇰🇷");
        const QString text = jamo + flag + QStringLiteral("ab");
        QCOMPARE(kv::graphemeCount(text), 4);
        QCOMPARE(kv::firstGraphemes(text, 2), jamo + flag);
        QCOMPARE(kv::firstGraphemes(text, 10), text);
        QCOMPARE(kv::firstGraphemes(text, 0), QString());
    }
};

KELVRIN_TEST(AIGateTest)
#include "tst_aigate.moc"
