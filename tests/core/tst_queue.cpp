/*
 * Checks how the queue folder is read: key=value text becomes a QueueEntry, and readQueue collects
 * the entries under slots/ and waiting/ into the running and waiting lists. Entries count only
 * while their process lives, so the tests write the test's own pid for live jobs and an ended or
 * very high pid for dead ones. The tests that touch folders make a TempHome before they read
 * kv::heavyDir, so they work in a folder of their own; new tests have to keep that order.
 */
#include "core/globals.h"
#include "core/queue.h"
#include "testmain.h"
#include "testutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// name must not contain a marker such as %2: the calls to arg() run one after the other, and the
// second would put the pid into the name.
QByteArray infoFor(const QString& name, qint64 pid) {
    return QStringLiteral("name=%1\npid=%2\nsince=1700000000.5\nreason=build\n").arg(name).arg(pid).toUtf8();
}
qint64 ownPid() {
    return static_cast<qint64>(::getpid());
}
QStringList names(const QList<kv::QueueEntry>& entries) {
    QStringList out;
    for (const kv::QueueEntry& e : entries)
        out.append(e.name);
    return out;
}
} // namespace

class QueueTest : public QObject {
    Q_OBJECT

private slots:
    void keyValueLines() {
        // Seven lines leave four keys: the blank line and the one without an equals sign are
        // dropped, and the two k lines share a key. Only the first equals sign splits, so the
        // value a=b stays whole.
        const QHash<QString, QString> t =
            kv::parseKeyValueLines(QStringLiteral("name=a=b\n\nno equals\n name=x\nk=1\nk=2\nempty=\n"));
        QCOMPARE(t.value("name"), QStringLiteral("a=b"));
        QCOMPARE(t.value(" name"), QStringLiteral("x")); // keys are not trimmed
        QCOMPARE(t.value("k"), QStringLiteral("2"));     // the later line wins
        QVERIFY(t.contains("empty"));
        QCOMPARE(t.size(), 4);
    }

    // name and pid are required, and a bad pid refuses the whole entry. since and reason are
    // optional, and a since that is not a number becomes 0.
    void entryFromText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint32>("pid");
        QTest::addColumn<double>("since");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full") << "name=a=b\npid=+42\nsince=12.5\nreason=tests" << true << "a=b" << 42 << 12.5
                              << "tests";
        QTest::newRow("largest pid") << "name=n\npid=2147483647" << true << "n" << 2147483647 << 0.0 << "";
        QTest::newRow("empty name") << "name=\npid=99" << true << "" << 99 << 0.0 << "";
        QTest::newRow("two names: the later")
            << "name=first\npid=99\nname=second" << true << "second" << 99 << 0.0 << "";
        QTest::newRow("since not a number") << "name=n\npid=99\nsince=soon" << true << "n" << 99 << 0.0 << "";
        QTest::newRow("since with a blank") << "name=n\npid=99\nsince= 5" << true << "n" << 99 << 0.0 << "";
        QTest::newRow("since with a plus")
            << "name=n\npid=99\nsince=+5e2" << true << "n" << 99 << 500.0 << "";
        QTest::newRow("no name") << "pid=42" << false << "" << 0 << 0.0 << "";
        QTest::newRow("no pid") << "name=n" << false << "" << 0 << 0.0 << "";
        QTest::newRow("blank before pid") << "name=n\npid= 42" << false << "" << 0 << 0.0 << "";
        QTest::newRow("blank after pid") << "name=n\npid=42 " << false << "" << 0 << 0.0 << "";
        QTest::newRow("beyond 32 bits") << "name=n\npid=2147483648" << false << "" << 0 << 0.0 << "";
        QTest::newRow("fraction") << "name=n\npid=4.0" << false << "" << 0 << 0.0 << "";
        QTest::newRow("empty pid") << "name=n\npid=" << false << "" << 0 << 0.0 << "";
        QTest::newRow("lone sign") << "name=n\npid=+" << false << "" << 0 << 0.0 << "";
        // The carriage return stays part of the value, so the pid is read as 42 followed by one,
        // which is no number.
        QTest::newRow("carriage returns") << "name=n\r\npid=42\r\n" << false << "" << 0 << 0.0 << "";
        // No process below 2 is a job: kill(-7, 0) would probe a whole process group.
        QTest::newRow("negative pid") << "name=n\npid=-7" << false << "" << 0 << 0.0 << "";
        QTest::newRow("pid 0") << "name=n\npid=0" << false << "" << 0 << 0.0 << "";
        QTest::newRow("pid 1") << "name=n\npid=1" << false << "" << 0 << 0.0 << "";
    }
    void entryFromText() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<kv::QueueEntry> e = kv::queueEntryFromInfoText(text);
        QCOMPARE(e.has_value(), valid);
        if (!e) return;
        QTEST(e->name, "name");
        QTEST(e->pid, "pid");
        QTEST(e->since, "since");
        QTEST(e->reason, "reason");
    }

    // A missing queue folder, and then one without slots/ and waiting/, gives empty lists.
    void readQueueWithoutFolders() {
        kt::TempHome home;
        kv::QueueView v = kv::readQueue();
        QVERIFY(v.running.isEmpty() && v.waiting.isEmpty());
        QVERIFY(QDir().mkpath(kv::heavyDir));
        v = kv::readQueue();
        QVERIFY(v.running.isEmpty() && v.waiting.isEmpty());
    }

    void readQueueOrderAndPresence() {
        kt::TempHome home;
        const QString slotsDir = kv::heavyDir + "/slots/";
        const QString waiting = kv::heavyDir + "/waiting/";
        // b is written before a, and 2 before 1 below, so the expected order comes from the file
        // names and not from the order of writing.
        QVERIFY(kt::writeFile(slotsDir + "b/info", infoFor("second", ownPid())));
        QVERIFY(kt::writeFile(slotsDir + "a/info", infoFor("first", ownPid())));
        QVERIFY(kt::writeFile(slotsDir + "c.tmp/info", infoFor("tmp slot", ownPid()))); // read like any other
        QVERIFY(kt::writeFile(slotsDir + "gone/info", infoFor("gone", 2147483647)));    // process has exited
        QVERIFY(kt::writeFile(slotsDir + "plainfile", infoFor("plain", ownPid())));
        QVERIFY(QDir().mkpath(slotsDir + "noinfo"));
        QVERIFY(kt::writeFile(slotsDir + "bad/info", "name=x\npid=abc\n"));
        QVERIFY(kt::writeFile(waiting + "2", infoFor("w2", ownPid())));
        QVERIFY(kt::writeFile(waiting + "1", infoFor("w1", ownPid())));
        // The .tmp ending matters in waiting/ only, where the entry itself is the file; the slot
        // folder c.tmp above is still read.
        QVERIFY(kt::writeFile(waiting + "3.tmp", infoFor("half written", ownPid())));
        QVERIFY(QDir().mkpath(waiting + "folder"));
        const kv::QueueView v = kv::readQueue();
        QCOMPARE(names(v.running), (QStringList{"first", "second", "tmp slot"}));
        QCOMPARE(names(v.waiting), (QStringList{"w1", "w2"}));
        QCOMPARE(v.running.first().pid, static_cast<qint32>(ownPid()));
        QCOMPARE(v.running.first().since, 1700000000.5);
        QCOMPARE(v.running.first().reason, QStringLiteral("build"));
    }

    // A job whose process has ended but was never reaped (a zombie, where nothing reaps orphans)
    // holds no slot and waits for nothing.
    void aZombieIsNoJob_data() {
        QTest::addColumn<QString>("entry");
        QTest::newRow("slot") << "slots/1/info";
        QTest::newRow("waiting entry") << "waiting/1";
    }
    void aZombieIsNoJob() {
        QFETCH(QString, entry);
        kt::TempHome home;
        const kt::Zombie zombie;
        QVERIFY(zombie.pid() > 0);
        // kill(pid, 0) still succeeds on a zombie, so a probe by signal alone would count this job
        // as live.
        QVERIFY(kt::writeFile(kv::heavyDir + "/" + entry, infoFor("ended", zombie.pid())));
        // The live entry sits beside the ended one, as slots/2/info or waiting/2, so a reader that
        // returns nothing at all fails the test.
        QVERIFY(
            kt::writeFile(kv::heavyDir + "/" + QString(entry).replace('1', '2'), infoFor("live", ownPid())));
        const kv::QueueView v = kv::readQueue();
        QCOMPARE(names(entry.startsWith("slots") ? v.running : v.waiting), QStringList{"live"});
    }

    // heavy.sh's folder can hold anything: nothing found there may block a sample or fill memory.
    void readQueueSkipsFilesThatAreNotStateFiles() {
        kt::TempHome home;
        const QString waiting = kv::heavyDir + "/waiting/";
        QVERIFY(QDir().mkpath(waiting));
        // A plain open of the FIFO for reading would wait for a writer, and reading to the end of
        // the link to /dev/zero would not finish.
        QVERIFY(::mkfifo(QFile::encodeName(waiting + "fifo").constData(), 0600) == 0);
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), waiting + "zero"));
        QVERIFY(kt::writeFile(home.file("elsewhere"), infoFor("linked", ownPid())));
        // The target is a valid entry, so only being reached through a link can leave it out.
        QVERIFY(QFile::link(home.file("elsewhere"), waiting + "link"));
        // A valid entry comes first and the newlines take the file past kv::stateFileLimit, so a
        // reader that merely cut the file off at the limit would still list it and fail here.
        QVERIFY(kt::writeFile(waiting + "huge",
                              infoFor("huge", ownPid()) + QByteArray(kv::stateFileLimit, '\n')));
        // The byte e9 followed by a newline is not valid UTF-8.
        QVERIFY(kt::writeFile(waiting + "latin1", "name=caf\xe9\npid=" + QByteArray::number(ownPid())));
        QVERIFY(kt::writeFile(waiting + "ok", infoFor("ok", ownPid())));
        QElapsedTimer timer;
        timer.start();
        const kv::QueueView v = kv::readQueue();
        QVERIFY(timer.elapsed() < 2000);
        QCOMPARE(names(v.waiting), QStringList{"ok"});
    }
};

KELVRIN_TEST(QueueTest)
#include "tst_queue.moc"
