// Who serves the session's display: the process listening on $DISPLAY's or $WAYLAND_DISPLAY's
// socket in a fixture /proc (net/unix and fd links), whatever it is called.
#include "displayfixture.h"
#include "platform/displayserver.h"
#include "platform/procfs.h"
#include "testmain.h"

#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Typed as qint64 so that products such as 64 * MB are worked out in 64 bits.
constexpr qint64 MB = 1024 * 1024;

// A fixture process and the inodes of the sockets it holds open: {100, {22239, 22240}} is pid 100
// with two of them. An inode is what ties an fd link of a process to a line of the socket table.
struct Holder {
    qint32 pid = 0;
    QList<quint64> sockets;
};
using Holders = QList<Holder>;
using Pids = QList<qint32>;

// A fixture /proc in a temporary folder that the readers use while it lives.
class ProcTree {
public:
    // old_ takes the root in force before the body replaces it, so the destructor can put it back.
    ProcTree() : dir_(QDir::tempPath() + "/kelvrin-proc-XXXXXX"), old_(kv::platform::procRoot()) {
        kv::platform::setProcRoot(dir_.path());
    }
    // The root is put back before dir_ is destroyed and its folder removed, so the readers are not
    // left pointing at a folder that is gone. This also happens when a failed check returns early
    // from a test.
    ~ProcTree() { kv::platform::setProcRoot(old_); }
    // The root is one setting for the whole process, and a copy would put the old one back while
    // the other object is still in use.
    ProcTree(const ProcTree&) = delete;
    ProcTree& operator=(const ProcTree&) = delete;
    QString path() const { return dir_.path(); }
    // The program's path is made from the pid, for instance /opt/any/bin/server100, so its name
    // gives no hint of a display server. A second call for the same pid describes it anew, and
    // another startTicks makes it a different process under a reused pid.
    void process(qint32 pid, const QList<quint64>& sockets, qint64 startTicks = 1000) {
        kt::fixtureProcess(path(), pid, "/opt/any/bin/server" + QString::number(pid), 10 * MB, sockets,
                           startTicks);
    }

private:
    QTemporaryDir dir_;
    QString old_;
};

// Sorted because a QSet has no fixed order, while QCOMPARE compares lists position by position.
Pids found() {
    const QSet<qint32> set = kv::platform::sessionDisplayServers();
    Pids pids(set.cbegin(), set.cend());
    std::sort(pids.begin(), pids.end());
    return pids;
}
} // namespace

// Makes the list usable as a column of test data. It stands outside the unnamed namespace because
// the macro specializes a template of Qt's.
Q_DECLARE_METATYPE(Holders)

class DisplayServerTest : public QObject {
    Q_OBJECT
private slots:
    void theListenerOnTheSessionsSocket_data() {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<QByteArray>("sockets");
        QTest::addColumn<Holders>("holders");
        QTest::addColumn<Pids>("servers");
        // An X display can have two sockets, a file and an abstract one, which /proc/net/unix
        // shows with a leading @. Each has its own line and inode, here 22240 and 22239.
        const QByteArray x77 = kt::netUnixLine(22240, "/tmp/.X11-unix/X77");
        const QByteArray x77abstract = kt::netUnixLine(22239, "@/tmp/.X11-unix/X77");
        const QByteArray wayland = kt::netUnixLine(700, "/run/user/1000/wayland-1");
        // Pid 200 holds an unrelated socket and is there to be left out of the answer.
        const Holders server{{100, {22239, 22240}}, {200, {5}}};
        QTest::newRow("the X socket's listener") << ":77"
                                                 << ""
                                                 << "" << x77 + x77abstract << server << Pids{100};
        // The file's inode 22240 has no line here, so pid 100 has to be found through 22239 alone.
        QTest::newRow("only the abstract socket") << ":77"
                                                  << ""
                                                  << "" << x77abstract << server << Pids{100};
        // The part after the dot is the screen. The socket is named after the display number
        // alone, so :77.0 leads to X77.
        QTest::newRow("a screen number") << ":77.0"
                                         << ""
                                         << "" << x77 << server << Pids{100};
        QTest::newRow("the unix host") << "unix:77"
                                       << ""
                                       << "" << x77 << server << Pids{100};
        // The number has to be read as 77 before the path is made from it; taken as text it would
        // lead to X077.
        QTest::newRow("leading zeros") << ":077"
                                       << ""
                                       << "" << x77 << server << Pids{100};
        QTest::newRow("another display's server") << ":78"
                                                  << ""
                                                  << "" << x77 + x77abstract << server << Pids{};
        // A host name means a display reached over TCP. The local X10 socket has a holder, yet
        // that process does not serve this session's display.
        QTest::newRow("a display over the network (ssh forwarding)")
            << "localhost:10.0"
            << ""
            << "" << kt::netUnixLine(9, "/tmp/.X11-unix/X10") << Holders{{100, {9}}} << Pids{};
        // The X0 line would catch a reader that turns an unreadable number into 0.
        QTest::newRow("a display name that does not read")
            << ":x"
            << ""
            << "" << kt::netUnixLine(9, "/tmp/.X11-unix/X0") << Holders{{100, {9}}} << Pids{};
        // The server side of a client's connection carries the path too, but it is no listener.
        QTest::newRow("a connection on the same path")
            << ":77"
            << ""
            << "" << x77 + kt::netUnixLine(600, "/tmp/.X11-unix/X77", false)
            << Holders{{100, {22240}}, {300, {600}}} << Pids{100};
        // Paths have to match whole: the one for display 7 is the beginning of both paths in this
        // table. The second holds a blank, so the path has to be taken as the rest of the line and
        // not as one word.
        QTest::newRow("a longer path that begins the same")
            << ":7"
            << ""
            << "" << x77 + kt::netUnixLine(31, "/tmp/.X11-unix/X7 old") << server << Pids{};
        // A bare name is joined to the runtime folder, which gives /run/user/1000/wayland-1.
        QTest::newRow("a compositor in the runtime folder")
            << ""
            << "wayland-1"
            << "/run/user/1000" << wayland << Holders{{400, {700}}} << Pids{400};
        QTest::newRow("a Wayland display by its path") << ""
                                                       << "/run/user/1000/wayland-1"
                                                       << "" << wayland << Holders{{400, {700}}} << Pids{400};
        // Without a folder to join the name to there is no path to look for, although the table
        // holds one that ends the same.
        QTest::newRow("a relative Wayland name without a runtime folder")
            << ""
            << "wayland-1"
            << "" << wayland << Holders{{400, {700}}} << Pids{};
        // The compositor binds the X sockets and hands them to Xwayland: both serve the session.
        QTest::newRow("Xwayland and its compositor")
            << ":0"
            << "wayland-1"
            << "/run/user/1000"
            << wayland + kt::netUnixLine(801, "/tmp/.X11-unix/X0") +
                   kt::netUnixLine(800, "@/tmp/.X11-unix/X0")
            << Holders{{400, {700, 800, 801}}, {500, {800, 801}}, {600, {7}}} << Pids{400, 500};
        // Both sockets have a listener, but neither variable names one, and the runtime folder
        // alone selects nothing.
        QTest::newRow("no display at all")
            << ""
            << ""
            << "/run/user/1000" << x77 + wayland << Holders{{100, {22240}}, {400, {700}}} << Pids{};
    }
    void theListenerOnTheSessionsSocket() {
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, runtime);
        QFETCH(QByteArray, sockets);
        QFETCH(Holders, holders);
        QFETCH(Pids, servers);
        ProcTree proc;
        QVERIFY(kt::writeNetUnix(proc.path(), sockets));
        for (const Holder& h : holders)
            proc.process(h.pid, h.sockets);
        const kt::DisplayEnv env(display, wayland, runtime);
        QCOMPARE(found(), servers);
    }

    // What a careless or hostile /proc holds in place of the socket table and the fd links.
    void hostileSocketTable_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Pids>("servers");
        QTest::newRow("a FIFO") << "fifo" << Pids{};
        QTest::newRow("a link to /dev/zero") << "link to /dev/zero" << Pids{};
        QTest::newRow("a folder") << "folder" << Pids{};
        QTest::newRow("beyond any real table") << "huge" << Pids{};
        QTest::newRow("bad bytes and broken lines around a good one") << "garbage" << Pids{100};
    }
    void hostileSocketTable() {
        QFETCH(QString, kind);
        QFETCH(Pids, servers);
        ProcTree proc;
        proc.process(100, {22240});
        const QString table = proc.path() + "/net/unix";
        QDir().mkpath(proc.path() + "/net");
        if (kind == "huge") {
            // The first line is good and the rest of the 64 MB are zero bytes. The expected answer
            // is still empty: a table this large is given up whole, not read up to a limit.
            QVERIFY(kt::writeFile(table, kt::netUnixLine(22240, "/tmp/.X11-unix/X77")));
            QCOMPARE(::truncate(QFile::encodeName(table).constData(), 64 * MB), 0); // sparse
        } else if (kind == "garbage") {
            // The nul is added as a char of its own, because within the literal it would end the
            // text there. One good line stands among the broken ones, and pid 100 must still be
            // found through it.
            QByteArray text = QByteArray("\xff\xfe") + '\0' + "garbage\n\n:\n   \n";
            text += "0000: 00000002 00000000 zz010000 0001 01 22240 /tmp/.X11-unix/X77\n"; // flags
            text += "0000: 00000002 00000000 00010000 0001 01 abc /tmp/.X11-unix/X77\n";   // inode
            text += "0000: 00000002 00000000 00010000 0001 01 0 /tmp/.X11-unix/X77\n";
            // More digits than a 64-bit number can have, so the inode must be refused and not
            // wrapped to another value.
            text += "0000: 00000002 00000000 00010000 0001 01 99999999999999999999999 /tmp/.X11-unix/X77\n";
            text += "0000: 00000002 00000000 00010000 0001 01 22240\n"; // no path
            text += "0000: 00000002\n";
            text += QByteArray(100000, 'x') + "\n";
            text += kt::netUnixLine(22240, "/tmp/.X11-unix/X77");
            text += "0000: 00000002 00000000 00010000"; // cut off at the end
            QVERIFY(kt::writeNetUnix(proc.path(), text));
        } else {
            QVERIFY(kt::makeHostileEntry(table, kind));
        }
        const kt::DisplayEnv env(":77");
        // Opening a FIFO without a writer can block and /dev/zero has no end, so the time is part
        // of the result.
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(found(), servers);
        QVERIFY(timer.elapsed() < 5000);
    }

    // Pid 100 holds the real socket in each row and pid 200 only the odd entry. The answer must be
    // 100 alone: the entry may neither stop the search nor make 200 a server.
    void hostileOpenFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a FIFO among the fds") << "fifo";
        QTest::newRow("a folder among the fds") << "folder";
        QTest::newRow("an fd folder that is a link") << "fd link";
        // From here on, except for "long", the row's value is itself the target of the link that
        // is made.
        QTest::newRow("a socket link without its bracket") << "socket:[22240";
        QTest::newRow("a socket link with more after it") << "socket:[22240]x";
        QTest::newRow("a signed inode") << "socket:[+22240]";
        QTest::newRow("an inode beyond 64 bits") << "socket:[99999999999999999999999]";
        QTest::newRow("a long link") << "long";
    }
    void hostileOpenFiles() {
        QFETCH(QString, kind);
        ProcTree proc;
        QVERIFY(kt::writeNetUnix(proc.path(), kt::netUnixLine(22240, "/tmp/.X11-unix/X77")));
        proc.process(100, {22240});
        proc.process(200, {});
        const QString fd = proc.path() + "/200/fd/9";
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(fd).constData(), 0600), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(fd));
        } else if (kind == "fd link") {
            // The real folder has to go first, as a link cannot be made in its place. Followed,
            // this link would show the open files of 100 as those of 200 and both would be
            // reported.
            QVERIFY(QDir(proc.path() + "/200/fd").removeRecursively());
            QVERIFY(QFile::link(proc.path() + "/100/fd", proc.path() + "/200/fd"));
        } else if (kind == "long") {
            // Begins like a true socket link and goes on for 3000 characters, which Linux still
            // allows for a link. It must not be accepted for its beginning.
            QVERIFY(QFile::link("socket:[22240]" + QString(3000, '0'), fd));
        } else {
            QVERIFY(QFile::link(kind, fd));
        }
        const kt::DisplayEnv env(":77");
        QCOMPARE(found(), Pids{100});
    }

    // The open files of every process are read only when they must be: once, and again when a
    // server found has ended or the socket files changed.
    void lookedForAgainOnlyWhenNeeded() {
        // The answers depend on what the calls before have remembered, so the order of the steps
        // is part of the test.
        ProcTree proc;
        // A Wayland socket given by its path can lie in the fixture's folder, where the test is
        // free to make its file appear.
        const QString socket = proc.path() + "/run/wayland-1";
        QVERIFY(kt::writeNetUnix(proc.path(), kt::netUnixLine(700, QFile::encodeName(socket))));
        proc.process(400, {});
        const kt::DisplayEnv env("", socket);
        // Finding nobody is remembered as well, which the next step relies on.
        QCOMPARE(found(), Pids{});
        // A listener appears, but nothing says so: no fresh look.
        proc.process(400, {700});
        QCOMPARE(found(), Pids{});
        // Its socket file appears: looked for again.
        QVERIFY(kt::writeFile(socket, ""));
        QCOMPARE(found(), Pids{400});
        // Another process takes the socket over while the first still runs: the first is kept.
        proc.process(400, {});
        proc.process(500, {700});
        QCOMPARE(found(), Pids{400});
        // The first ends: looked for again.
        QVERIFY(QDir(proc.path() + "/400").removeRecursively());
        QCOMPARE(found(), Pids{500});
        // Its pid goes to another program (another start time): looked for again.
        proc.process(500, {}, 2000);
        // Pid 500 now has the start time 2000 in place of 1000. Only pid and start time together
        // tell a process from a later one with the same number.
        proc.process(600, {700});
        QCOMPARE(found(), Pids{600});
    }
};

KELVRIN_TEST(DisplayServerTest)
#include "tst_displayserver.moc"
