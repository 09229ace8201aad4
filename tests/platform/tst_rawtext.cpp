// Executable names that are not valid UTF-8 keep distinct names.
#include "platform/procfs.h"
#include "platform/rawtext.h"
#include "testmain.h"
#include "testutil.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// One test checks the byte conversion by itself; the other checks that the process listing and
// processIdentity carry its result for real running programs.
class RawTextTest : public QObject {
    Q_OBJECT

    // Copies sleep to a file whose name is the given bytes, and starts it.
    static pid_t startNamed(const QByteArray& path) {
        QFile source("/usr/bin/sleep");
        if (!source.open(QIODevice::ReadOnly)) return -1;
        const QByteArray program = source.readAll();
        // The raw call takes the bytes unchanged, where a QString path could not hold them. The
        // descriptor is closed before the fork, since Linux refuses to execute a file still open
        // for writing.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
        if (fd < 0) return -1;
        const bool written = ::write(fd, program.constData(), size_t(program.size())) == program.size();
        ::close(fd);
        if (!written) return -1;
        // The child runs the copy for 30 seconds with the raw path as its argv[0] too. If exec
        // fails, _exit ends the child without running the parent's exit handlers.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(path.constData(), path.constData(), "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }

private slots:
    void bytesAsText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII") << QByteArray("/opt/tool") << "/opt/tool";
        QTest::newRow("Korean") << QByteArray("/opt/빌드") << "/opt/빌드";
        QTest::newRow("lone 0xFF") << QByteArray("/opt/x\xff") << "/opt/x\\xFF";
        QTest::newRow("lone 0xFE") << QByteArray("/opt/x\xfe") << "/opt/x\\xFE";
        // ED 95 begins a three-byte sequence that z cuts short, so both bytes are escaped and z
        // stays text.
        QTest::newRow("cut sequence, then text") << QByteArray("a\xed\x95z") << "a\\xED\\x95z";
        // A lax decoder would read C0 AF as a slash and so add a path separator.
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf") << "a\\xC0\\xAF";
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << "\\xED\\xA0\\x80";
        QTest::newRow("valid around invalid") << QByteArray("한\xff글") << "한\\xFF글";
    }
    void bytesAsText() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(kv::platform::textOfBytes(bytes), text);
    }

    // Two running programs whose names differ only in invalid bytes are two names.
    void runningProgramsKeepTheirNames() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto remove = qScopeGuard([&dir] { kt::removeTree(dir.path()); }); // names QDir cannot name
        const QByteArray base = QFile::encodeName(dir.path());
        const pid_t a = startNamed(base + "/x\xff");
        const pid_t b = startNamed(base + "/x\xfe");
        // Guards run in reverse order, so the programs are killed and reaped before their folder
        // is removed. The pid test matters: kill with -1 would signal every process this user may
        // signal.
        const auto reap = qScopeGuard([a, b] {
            for (const pid_t pid : {a, b})
                if (pid > 0) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, nullptr, 0);
                }
        });
        QVERIFY(a > 0 && b > 0);
        QString nameA, nameB;
        // Until exec succeeds the child still shows the test's own name, so the listing is polled
        // up to 200 times, 10 ms apart.
        for (int i = 0; i < 200 && (nameA.isEmpty() || nameB.isEmpty()); ++i) {
            for (const kv::platform::ProcEntry& e : kv::platform::listProcesses(false)) {
                if (e.pid == a && e.comm.endsWith("/x\\xFF")) nameA = e.comm;
                if (e.pid == b && e.comm.endsWith("/x\\xFE")) nameB = e.comm;
            }
            if (nameA.isEmpty() || nameB.isEmpty()) QThread::msleep(10);
        }
        QVERIFY2(!nameA.isEmpty() && !nameB.isEmpty(), qPrintable(nameA + " / " + nameB));
        QVERIFY(nameA != nameB);
        QCOMPARE(kv::platform::processIdentity(a)->exe, nameA);
    }
};

KELVRIN_TEST(RawTextTest)
#include "tst_rawtext.moc"
