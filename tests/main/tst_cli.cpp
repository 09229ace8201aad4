// The program itself, run with a temporary home: what the command-line modes print.
#include "plistbytes.h"
#include "testmain.h"
#include "testutil.h"

#include "core/levels.h"
#include "storage/storage.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the built kelvrin program as a child process in throwaway home folders and checks its exit
// status, its two output streams and the files it leaves behind. runKelvrin points the program at
// a home and packs the outcome into a Run, whose lines the tests match by position or by pattern.
// CliSnapshotTest covers the modes that report and the choice of mode, and holds figures against
// df and free; CliCleanTest fills a home with makeHome and covers --clean. Whatever a test wants
// the program to find, its own Kelvrin.conf included, has to be in the home before runKelvrin is
// called.
struct Run {
    // Stays -1 when the program did not start, ran into the time limit or crashed, so a comparison
    // with any expected exit status fails in those cases too.
    int status = -1;
    // Standard output without its empty lines, so an index counts printed text and not blank lines
    // between sections.
    QStringList lines;
    QString errors;
    qint64 ms = 0; // how long it ran
};

// Runs build/kelvrin with home as its home folder, the interface language set to Korean; extra
// entries are set in (or, with an empty value, removed from) its environment.
Run runKelvrin(const QString& home, const QStringList& args, const QHash<QString, QString>& extra = {}) {
    const QString conf = home + "/.config/Kelvrin/Kelvrin.conf";
    // Written only when nothing is there yet: a test can put its own settings in first, as
    // planListsTheLinuxFolders does for English, and a FIFO, folder or link to /dev/zero placed at
    // this path stays what it is.
    if (!QFile::exists(conf))
        kt::writeFile(conf, "[General]\nappLang=ko\n");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    // HOME alone is not enough: XDG variables inherited from the session would take precedence and
    // lead the program to the real user's folders.
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    // Applied last, so an entry given by the test wins over the home and XDG values set above.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
        if (it.value().isEmpty())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    p.setProcessEnvironment(env);
    // The tests tell the two streams apart, for example when they ask for one error line and no
    // output at all, so standard error must not end up in lines.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    p.start(kt::buildDir() + "/kelvrin", args);
    Run r;
    // False after two minutes, and also when the program could not be started. The second wait
    // collects the killed process before p is destroyed; status keeps its -1 and the texts stay
    // empty.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.ms = timer.elapsed();
        return r;
    }
    r.ms = timer.elapsed();
    // An exit code means nothing after a crash, so a crash is turned into -1 instead.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    r.errors = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The free bytes df reports for a folder, or -1.
double dfAvail(const QString& path) {
    QProcess df;
    df.start("/usr/bin/df", {"-B1", "--output=avail", path});
    if (!df.waitForFinished(10000))
        return -1;
    const QStringList lines = QString::fromUtf8(df.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // df prints a heading and then the number, so fewer than two lines means it failed. The avail
    // column leaves out the blocks reserved for root.
    return lines.size() >= 2 ? lines.last().trimmed().toDouble() : -1;
}

// Swap in use as free -b reports it, or -1.
double freeSwapUsed() {
    QProcess free;
    free.start("/usr/bin/free", {"-b"});
    if (!free.waitForFinished(10000))
        return -1;
    for (const QString& line : QString::fromUtf8(free.readAllStandardOutput()).split('\n')) {
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        // The columns after the label are total, used and free: "Swap: 4096 1024 3072" gives 1024.
        // When no line has this label the result is -1, and the caller leaves the comparison out.
        if (f.size() >= 3 && f[0] == "Swap:")
            return f[2].toDouble();
    }
    return -1;
}

// Turns a printed figure back into bytes, with units that are powers of 1024: "1.5GB" is 1.5 *
// 1073741824 = 1610612736. Text of another shape, such as one with a space before the unit, gives
// -1.
double parseFormatted(const QString& text) {
    static const QRegularExpression re(R"(^([0-9.]+)(GB|MB|KB)$)");
    const auto m = re.match(text);
    if (!m.hasMatch())
        return -1;
    const double unit = m.captured(2) == "GB" ? 1073741824.0 : m.captured(2) == "MB" ? 1048576.0 : 1024.0;
    return m.captured(1).toDouble() * unit;
}

// Bytes of MemAvailable in /proc/meminfo, or -1.
double memAvailable() {
    QFile meminfo("/proc/meminfo");
    if (!meminfo.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : meminfo.readAll().split('\n')) {
        // The label is 13 characters long and the value is in kB: "MemAvailable:   2048 kB" leaves
        // "2048", which becomes 2048 * 1024 = 2097152 bytes.
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toDouble() * 1024;
    }
    return -1;
}

// A child of this test running as another user (nobody) that holds bytes of memory of its own,
// touched page by page; killed when the object goes (and when this test dies).
class OtherUsersMemory {
public:
    // Serves as user id and as group id. The test that uses it also looks for this number as text
    // in the child's status file, so the two have to change together.
    static constexpr uid_t nobody = 65534;
    // Returns once the child has touched all its memory or has failed. The two talk over a pipe:
    // one byte means ready, and an end of file without a byte means the child gave up. A failed
    // pipe or fork leaves ready() false.
    explicit OtherUsersMemory(size_t bytes) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only system calls here: the parent has threads.
            ::close(ready[0]);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The groups go first, while the process is still root; after setuid it would no
            // longer be allowed to change them. If a step fails the child exits rather than go on
            // as root, and the parent sees the pipe close.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(1);
            // Changing the user makes a process undumpable, which gives its /proc files to root.
            ::prctl(PR_SET_DUMPABLE, 1);
            void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (memory == MAP_FAILED) ::_exit(2);
            // Volatile keeps the writes below from being optimised away, since nothing reads the
            // memory afterwards.
            volatile char* page = static_cast<char*>(memory);
            // Fresh anonymous memory takes up no room until it is written to. One byte every 4096
            // is enough to make the pages real: 1843 MB take 471,808 writes.
            for (size_t at = 0; at < bytes; at += 4096)
                page[at] = 1;
            const char done = 1;
            // Sent after the last page is touched, so the parent cannot measure while the memory
            // is still growing.
            if (::write(ready[1], &done, 1) != 1) ::_exit(3);
            // pause returns when a signal has been handled, so it is called again; the memory
            // stays held until the process is killed.
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char done = 0;
        // Gives 1 when the child reported and 0 when it exited first. That end of file arrives
        // only because the parent has closed its own writing end above; otherwise a dead child
        // would leave this read waiting forever.
        ready_ = pid_ > 0 && ::read(ready[0], &done, 1) == 1;
        ::close(ready[0]);
    }
    ~OtherUsersMemory() {
        // The check matters because kill with -1 would signal every process this one is allowed to
        // signal. Waiting after the kill removes the zombie and makes sure the memory is free
        // again when the destructor returns.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would kill and wait for the same process id a second time, when it might already
    // belong to another process.
    OtherUsersMemory(const OtherUsersMemory&) = delete;
    OtherUsersMemory& operator=(const OtherUsersMemory&) = delete;
    // To be checked before pid() is used: a child that failed may still have a process id but hold
    // no memory.
    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

} // namespace

// Every test here works in temporary homes of its own. The expected texts are Korean because of
// the settings runKelvrin writes, except in planListsTheLinuxFolders, which asks for English.
class CliSnapshotTest : public QObject {
    Q_OBJECT
private slots:
    void snapshotPrintsTheFiveKindsOfLine() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // One running build-queue job (this test process) and one waiting job whose process is gone.
        const QString heavy = home.path() + "/Library/Application Support/Sarvetta/heavy";
        QVERIFY(kt::writeFile(heavy + "/slots/a/info",
                              QByteArray("name=build\npid=") + QByteArray::number(::getpid()) + "\n"));
        // This number is above the highest process id Linux gives out, so the job can never be
        // taken for a living one. That is why the queue line below expects 1 running and 0
        // waiting.
        QVERIFY(kt::writeFile(heavy + "/waiting/b", "name=test\npid=999999999\n"));

        const double availBefore = dfAvail(home.path());
        const Run r = runKelvrin(home.path(), {"--snapshot"});
        const double availAfter = dfAvail(home.path());
        QCOMPARE(r.status, 0);
        QVERIFY2(r.lines.size() >= 4, qPrintable(r.lines.join('\n')));

        static const QRegularExpression first(
            R"(^단계: (여유|주의|부족) \(메모리 (여유|주의|부족), 디스크 (충분|주의|부족)\) 커널 압박 (1|2|4)$)");
        QVERIFY2(first.match(r.lines[0]).hasMatch(), qPrintable(r.lines[0]));
        static const QRegularExpression swap(R"(^스왑에 밀려난 것\(참고\): (\S+), 최근 5분 스왑 쓰기: (\S+)$)");
        const auto swapMatch = swap.match(r.lines[1]);
        QVERIFY2(swapMatch.hasMatch(), qPrintable(r.lines[1]));
        static const QRegularExpression disk(R"(^디스크 여유: (\S+)$)");
        const auto diskMatch = disk.match(r.lines[2]);
        QVERIFY2(diskMatch.hasMatch(), qPrintable(r.lines[2]));
        static const QRegularExpression group(R"(^묶음: .+ — [0-9.]+(GB|MB|KB) \([0-9]+개\)$)");
        // Stops before the queue line: of six lines, 3 and 4 are groups and 5 is the queue. With
        // four lines the loop does not run.
        for (int i = 3; i < r.lines.size() - 1; ++i)
            QVERIFY2(group.match(r.lines[i]).hasMatch(), qPrintable(r.lines[i]));
        QCOMPARE(r.lines.last(), QStringLiteral("줄서기: 돌고 있음 1, 기다림 0"));

        // The figures agree with the system's own tools at about the same moment.
        const double swapUsed = freeSwapUsed();
        // Skipped when free gave no figure. The two readings are taken at different moments, so
        // they may differ by up to 64 MB.
        if (swapUsed >= 0)
            QVERIFY(qAbs(parseFormatted(swapMatch.captured(1)) - swapUsed) <= 64.0 * 1048576);
        // Other tests write and remove files meanwhile, so the figure is held against what df says
        // just before and just after, give or take 1 GB (the blocks reserved for root, which a
        // wrong free-space figure would count, are 5 % of the disk).
        QVERIFY(availBefore >= 0 && availAfter >= 0);
        const double shown = parseFormatted(diskMatch.captured(1));
        // With 100 GB free before and 98 GB after, anything from 97 GB to 101 GB is accepted.
        QVERIFY2(shown >= qMin(availBefore, availAfter) - 1073741824.0 &&
                     shown <= qMax(availBefore, availAfter) + 1073741824.0,
                 qPrintable(diskMatch.captured(1) + " vs " + QString::number(availBefore) + " / " +
                            QString::number(availAfter)));
    }

    void modeChoice_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("firstLinePrefix");
        // False turns the check round: the first line must then not start with the prefix.
        QTest::addColumn<bool>("prefixExpected");
        // --menu wins over --snapshot: no snapshot line comes first.
        QTest::newRow("menu over snapshot") << QStringList{"--snapshot", "--menu"} << "단계: " << false;
        // The word after --clean is taken as its kind even when it looks like an option, so the
        // answer is the unknown-kind message and not a snapshot.
        QTest::newRow("clean's kind is the next word") << QStringList{"--clean", "--snapshot"} << "모르는 종류: --snapshot" << true;
    }
    void modeChoice() {
        QFETCH(QStringList, args);
        QFETCH(QString, firstLinePrefix);
        QFETCH(bool, prefixExpected);
        QTemporaryDir home;
        const Run r = runKelvrin(home.path(), args);
        // Keeps first() from being called on an empty list, and keeps the row that expects no
        // prefix from being judged on a run that printed nothing.
        QVERIFY(!r.lines.isEmpty());
        QCOMPARE(r.lines.first().startsWith(firstLinePrefix), prefixExpected);
    }

    // Without a display the window is not tried: one line says so and names the modes that work.
    void noDisplaySaysSo_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no arguments") << QStringList{};
        QTest::newRow("an argument no mode takes") << QStringList{"--verbose"};
        QTest::newRow("--plan without --snapshot") << QStringList{"--plan"};
        QTest::newRow("--clean without a kind") << QStringList{"--clean"};
    }
    void noDisplaySaysSo() {
        QFETCH(QStringList, args);
        QTemporaryDir home;
        // Empty values remove the variables. QT_QPA_PLATFORM goes too, because an inherited value
        // such as offscreen would let Qt start without a display.
        const Run r = runKelvrin(home.path(), args, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
        QCOMPARE(r.status, 1);
        QVERIFY(r.lines.isEmpty());
        const QStringList errorLines = r.errors.split('\n', Qt::SkipEmptyParts);
        // Exactly one line also shows that the window was not tried: Qt would add messages of its
        // own about the missing display.
        QCOMPARE(errorLines.size(), 1);
        QVERIFY2(errorLines[0].contains("화면") && errorLines[0].contains("--snapshot") &&
                     errorLines[0].contains("--menu") && errorLines[0].contains("--clean"),
                 qPrintable(r.errors));
    }

    // Another user's program is not the user's to end, but restarting its service frees it:
    // never a reason to reboot, however big.
    void anotherUsersBigProgramIsNoRebootReason() {
        if (::geteuid() != 0) QSKIP("starting a process of another user needs root");
        constexpr size_t bytes = size_t(1843) * 1024 * 1024; // 1.8 GB
        // Asks for 1932525568 + 2147483648 = 4080009216 bytes. The -1 of an unreadable meminfo is
        // below that as well and leads to the same skip.
        if (memAvailable() < bytes + 2.0 * 1073741824)
            QSKIP("the machine has not 1.8 GB to spare beside 2 GB for everything else");
        const OtherUsersMemory other(bytes);
        QVERIFY(other.ready());
        QFile status(QStringLiteral("/proc/%1/status").arg(other.pid()));
        QVERIFY(status.open(QIODevice::ReadOnly));
        const QByteArray text = status.readAll();
        // These checks prove the setup before the program is judged: the child runs as the other
        // user, and its /proc files belong to that user and not to root. Otherwise the test could
        // pass without having tested anything.
        QVERIFY2(text.contains("\nUid:\t65534\t"), text.constData());
        QCOMPARE(QFileInfo(status.fileName()).ownerId(), OtherUsersMemory::nobody);
        // The child is a fork that never started another program, so this link leads to the test's
        // own executable. Its file name is the one a reboot reason would have to mention.
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(other.pid()));
        const QString name = QFileInfo(exe).fileName();
        QVERIFY(!name.isEmpty());

        QTemporaryDir home;
        const Run r = runKelvrin(home.path(), {"--snapshot", "--plan"});
        QCOMPARE(r.status, 0);
        const QStringList reboot = r.lines.filter(QRegularExpression("^재부팅: "));
        QCOMPARE(reboot.size(), 1);
        // The reboot line itself is always expected; what it must not do is give this program's
        // memory as the reason.
        QVERIFY2(!reboot[0].contains(name + " 가 메모리"), qPrintable(reboot[0]));
    }

    void planSectionsPrintEveryHeader() {
        QTemporaryDir home;
        const Run r = runKelvrin(home.path(), {"--snapshot", "--plan"});
        QCOMPARE(r.status, 0);
        const QStringList headers = r.lines.filter(QRegularExpression("^계획 \\["));
        // All four headers are due even in a home with nothing to clean. The first and the last
        // are then checked by position, so their order counts too.
        QCOMPARE(headers.size(), 4);
        QVERIFY(headers[0].startsWith("계획 [iOS 시뮬레이터 끄기·정리] 메모리 "));
        QVERIFY(headers[3].startsWith("계획 [휴지통 비우기] 메모리 0KB 디스크 0KB"));
        QCOMPARE(r.lines.filter(QRegularExpression("^알림 문구\\((스왑|디스크)\\): .+")).size(), 2);
        QCOMPARE(r.lines.filter(QRegularExpression("^재부팅: .* \\(압축 메모리 \\S+, 켠 지 \\d+일\\)$")).size(), 1);
        QCOMPARE(r.lines.filter(QRegularExpression("^저장 공간 찾기\\(크기 큰 순\\) 비울 수 있는 합계 0KB, 목록 전체 0KB$")).size(), 1);
        // Measuring writes no history; only cleanups and the app do.
        QVERIFY(!QFile::exists(home.path() + "/Library/Application Support/Sarvetta/history.jsonl"));
    }

    // The Linux places: caches in ~/.cache (its AI models stay models) and projects in ~/src and
    // ~/projects.
    void planListsTheLinuxFolders() {
        QTemporaryDir tmp;
        const QString home = tmp.path();
        // Written before the run, so runKelvrin finds it and does not put the Korean settings in
        // its place.
        QVERIFY(kt::writeFile(home + "/.config/Kelvrin/Kelvrin.conf", "[General]\nappLang=en\n"));
        const double now = QDateTime::currentSecsSinceEpoch();
        for (const char* folder : {"/.cache/pip", "/.cache/google-chrome", "/.cache/huggingface/hub"}) {
            QVERIFY(kt::makeSizedFile(home + folder + "/blob", 60 * 1048576));
            // The order matters: creating the blob inside sets the folder's time to now, so the
            // age of five days has to be set afterwards.
            QVERIFY(kt::setMtime(home + folder, now - 5 * 86400.0));
        }
        for (const char* project : {"/src/api", "/projects/web"}) {
            QVERIFY(kt::makeSizedFile(home + project + "/node_modules/blob", 60 * 1048576));
            QVERIFY(kt::writeFile(home + project + "/package.json", "{}"));
            // Set after the file is written, for writing makes it new again. This gives the
            // project an age of 90 days.
            QVERIFY(kt::setMtime(home + project + "/package.json", now - 90 * 86400.0));
        }
        const Run r = runKelvrin(home, {"--snapshot", "--plan"});
        QCOMPARE(r.status, 0);
        const QStringList list = r.lines.filter(QRegularExpression("^   · (Clean|List only) · "));
        // Each title must appear once, so an item listed twice fails as well as one left out. The
        // two node_modules are told apart by their project folder's name.
        for (const char* title : {" · Cache pip", " · Browser cache Chrome", " · node_modules api",
                                  " · node_modules web", " · Hugging Face models — ~/.cache/huggingface/hub"})
            QVERIFY2(list.filter(QString::fromUtf8(title)).size() == 1,
                     qPrintable(title + ("\n" + list.join('\n'))));
        QVERIFY(list.filter("Cache huggingface").isEmpty());
        // The loop above accepts either kind of line; this asks that the pip cache is one to clean
        // and not merely listed.
        QVERIFY(list.filter(QRegularExpression("^   · Clean · .* · Cache pip$")).size() == 1);
    }

    // A history, settings or lock file that is a FIFO, a link to /dev/zero or a folder, or a lock
    // another process holds, costs --snapshot --plan no time: it prints its sections as usual.
    void planSurvivesHostileHistory_data() {
        QTest::addColumn<QString>("which"); // below the home
        QTest::addColumn<QString>("kind");
        const QString history = "Library/Application Support/Sarvetta/history.jsonl";
        const QString settings = ".config/Kelvrin/Kelvrin.conf";
        for (const QString& which : {history, history + ".lock", settings, settings + ".lock"})
            for (const char* kind : {"fifo", "link to /dev/zero", "folder", "held"}) {
                // Only the history's lock is tried as held. The other three kinds meet all four
                // files, which makes 4 * 3 + 1 = 13 rows.
                if (QByteArray(kind) == "held" && which != history + ".lock") continue;
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QFileInfo(which).fileName(), kind)))
                    << which << kind;
            }
    }
    void planSurvivesHostileHistory() {
        QFETCH(QString, which);
        QFETCH(QString, kind);
        // Measured once on a plain home and kept for all rows, so the limit below follows the
        // speed of the machine.
        static qint64 normalMs = -1;
        if (normalMs < 0) {
            QTemporaryDir plain;
            const Run r = runKelvrin(plain.path(), {"--snapshot", "--plan"});
            QCOMPARE(r.status, 0);
            normalMs = r.ms;
        }
        QTemporaryDir home;
        const QString path = home.path() + "/" + which;
        // Lives until the end of the test, so the lock is still held while the program runs.
        // Declared after home, it is released before the folder is removed.
        std::unique_ptr<kt::LockHolder> holder;
        if (kind == "held") {
            // Cutting the 5 characters of ".lock" gives the history file itself, which is created
            // empty so that the lock belongs to a file that exists.
            QVERIFY(kt::writeFile(path.chopped(5), ""));
            holder = std::make_unique<kt::LockHolder>(path);
            QVERIFY(holder->holding());
        } else {
            QVERIFY(kt::makeHostileEntry(path, kind));
        }
        const Run r = runKelvrin(home.path(), {"--snapshot", "--plan"});
        QCOMPARE(r.status, 0);
        // A normal run of 800 ms allows up to 2 * 800 + 3000 = 4600 ms. A program stuck on the
        // file would end at the limit in runKelvrin and already fail on its status.
        QVERIFY2(r.ms < 2 * normalMs + 3000, qPrintable(QStringLiteral("%1 ms, normally %2 ms").arg(r.ms).arg(normalMs)));
        QCOMPARE(r.lines.filter(QRegularExpression("^계획 \\[")).size(), 4);
        QCOMPARE(r.lines.filter(QRegularExpression("^효과: ")).size(), 2);
        // The entry must still be what the test made, neither replaced by a regular file nor
        // removed. For a FIFO and a held lock both comparisons expect false.
        QCOMPARE(QFileInfo(path).isSymLink(), kind == "link to /dev/zero");
        QCOMPARE(QFileInfo(path).isDir(), kind == "folder");
    }

    // A simulator's device.plist nested 200,000 deep or damaged is passed over like an unreadable
    // one: the plan prints every section and ends well.
    void planSurvivesHostileDevicePlist_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("xml 200,000 deep") << kt::deepXmlPlist(200000, true);
        QTest::newRow("binary 200,000 deep") << kt::deepBinaryPlist(200000, true);
        QFile inserted(kt::fixture("plists/inserted-byte.bplist"));
        QVERIFY(inserted.open(QIODevice::ReadOnly));
        QTest::newRow("binary with a byte inserted into its offsets") << inserted.readAll();
    }
    void planSurvivesHostileDevicePlist() {
        QFETCH(QByteArray, content);
        QTemporaryDir home;
        const QString devices = home.path() + "/Library/Developer/CoreSimulator/Devices/";
        QVERIFY(kt::writeFile(devices + "0D5E1A2B-0000-4000-8000-000000000001/device.plist", content));
        const Run r = runKelvrin(home.path(), {"--snapshot", "--plan"});
        // A reader that follows the nesting by recursion could run out of stack; such a crash
        // shows up here as -1. The end of the error text is enough to see why.
        QVERIFY2(r.status == 0, qPrintable(r.errors.right(2000)));
        QCOMPARE(r.lines.filter(QRegularExpression("^계획 \\[")).size(), 4);
        QCOMPARE(r.lines.filter(QRegularExpression("^저장 공간 찾기")).size(), 1);
    }
};

// A home with two leftovers the storage scan chooses by default, in two categories.
class CliCleanTest : public QObject {
    Q_OBJECT

    static QString derivedData(const QString& home) { return home + "/Library/Developer/Xcode/DerivedData/Proj-abcdef"; }
    static QString deviceSupport(const QString& home) { return home + "/Library/Developer/Xcode/iOS DeviceSupport/17.0 (21A1)"; }

    // Gives two leftovers of 60 MB, 40 days old. The files come first and the times last, because
    // creating something in a folder makes the folder new again. The first step that fails ends
    // the chain with false.
    static bool makeHome(const QString& home) {
        const double old = QDateTime::currentSecsSinceEpoch() - 40 * 86400.0;
        return kt::makeSizedFile(derivedData(home) + "/Build/big.o", 60 * 1048576) &&
               kt::makeSizedFile(deviceSupport(home) + "/Symbols/dyld", 60 * 1048576) &&
               kt::setMtime(derivedData(home) + "/Build", old) && kt::setMtime(derivedData(home), old) &&
               kt::setMtime(deviceSupport(home), old);
    }

    // The kind of each history record, in the order written. A missing file gives an empty list,
    // so the tests use that as proof that nothing was recorded; a line that is not JSON gives an
    // empty string and still counts.
    static QStringList historyKinds(const QString& home) {
        QFile f(home + "/Library/Application Support/Sarvetta/history.jsonl");
        QStringList kinds;
        if (!f.open(QIODevice::ReadOnly))
            return kinds;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty())
                kinds.append(QJsonDocument::fromJson(line).object().value("kind").toString());
        return kinds;
    }

private slots:
    void unknownKindWritesNothing() {
        QTemporaryDir home;
        const Run r = runKelvrin(home.path(), {"--clean", "Sims"});
        QCOMPARE(r.status, 2);
        QCOMPARE(r.lines, QStringList({"모르는 종류: Sims"}));
        QVERIFY(historyKinds(home.path()).isEmpty());
    }

    // What the command line was given is printed as one line, its control characters escaped.
    void unknownKindIsPrintedAsOneLine_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("shown");
        // Printed unescaped, the argument would become two lines, the second looking like a real
        // result line. Escaped, the line feed turns into a backslash and an n, and one line
        // remains.
        QTest::newRow("line feed") << "sims\n결과: fake" << "sims\\n결과: fake";
        QTest::newRow("escape sequence") << "x\x1b[2Jy" << "x\\x1b[2Jy";
    }
    void unknownKindIsPrintedAsOneLine() {
        QFETCH(QString, kind);
        QFETCH(QString, shown);
        QTemporaryDir home;
        const Run r = runKelvrin(home.path(), {"--clean", kind});
        QCOMPARE(r.status, 2);
        QCOMPARE(r.lines, QStringList({"모르는 종류: " + shown}));
    }

    void storageMovesTheChosenItems_data() {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<bool>("derivedMoved");
        QTest::addColumn<bool>("supportMoved");
        QTest::newRow("no filter") << QStringList{} << true << true;
        QTest::newRow("a word no category has") << QStringList{"--only", "없는말"} << false << false;
        // The comma leaves 빌드 and an empty word. The empty one must match nothing, although any
        // text contains it, so the device support folder stays.
        QTest::newRow("trailing comma filters by the other word") << QStringList{"--only", "빌드,"} << true << false;
        QTest::newRow("empty word") << QStringList{"--only", ""} << false << false;
        QTest::newRow("only a comma") << QStringList{"--only", ","} << false << false;
        QTest::newRow("an English word") << QStringList{"--only", "gradle"} << false << false;
        // Words are separated by commas alone, so 기기 지원 with its space is one word. The unknown
        // word beside it does not stop that one from being moved.
        QTest::newRow("one word matches, one does not") << QStringList{"--only", "기기 지원,derived"} << false << true;
    }
    void storageMovesTheChosenItems() {
        QFETCH(QStringList, extra);
        QFETCH(bool, derivedMoved);
        QFETCH(bool, supportMoved);
        QTemporaryDir tmp;
        const QString home = tmp.path();
        QVERIFY(makeHome(home));

        const Run r = runKelvrin(home, QStringList{"--clean", "storage"} + extra);
        QCOMPARE(r.status, 0);
        QVERIFY2(!r.lines.isEmpty() && r.lines.first().startsWith("[저장 공간 — 기본 항목 휴지통으로] 하기 전: 스왑 "),
                 qPrintable(r.lines.join('\n')));
        QCOMPARE(r.lines.filter(QRegularExpression("^결과: ")).size(), 1);
        QVERIFY(r.lines.last().startsWith("한 뒤: 스왑 "));
        const qsizetype planLines = r.lines.filter(QRegularExpression("^   · ")).size();
        // One line for each item moved: 2 without a filter, 1 when a single category matches, 0
        // when none does.
        QCOMPARE(planLines, qsizetype(derivedMoved) + qsizetype(supportMoved));

        QCOMPARE(!QFileInfo::exists(derivedData(home)), derivedMoved);
        QCOMPARE(!QFileInfo::exists(deviceSupport(home)), supportMoved);
        const QString trash = home + "/.local/share/Trash";
        // A move is checked at both ends: the item has left its place, and the Trash holds it
        // together with the .trashinfo file that a restore needs.
        QCOMPARE(QFileInfo::exists(trash + "/files/Proj-abcdef"), derivedMoved);
        QCOMPARE(QFileInfo::exists(trash + "/info/Proj-abcdef.trashinfo"), derivedMoved);
        // One record is written for the cleanup even in the rows where the filter left nothing to
        // move.
        QCOMPARE(historyKinds(home), QStringList({"clean"}));
        // Each word that matches no category is named on standard error with the names it can match.
        const QStringList words = extra.size() == 2 ? extra[1].split(',') : QStringList();
        QStringList unmatched;
        for (const QString& word : words)
            if (word.isEmpty() || !kv::Storage::categories().join('\n').contains(word))
                unmatched << word;
        const QStringList errorLines = r.errors.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(errorLines.size(), unmatched.size());
        for (qsizetype i = 0; i < unmatched.size(); ++i) {
            QVERIFY2(errorLines[i].startsWith("--only: \"" + unmatched[i] + "\""), qPrintable(errorLines[i]));
            QVERIFY(errorLines[i].contains("그레이들 캐시") && errorLines[i].contains("node_modules"));
        }
    }

    // With files/ or info/ of the home Trash a link to ~/Documents, the cleanup moves nothing
    // there: the items stay, the failures are counted and logged, and the Trash plan offers
    // nothing to delete.
    void linkedHomeTrashTakesNothing_data() {
        QTest::addColumn<QString>("linked");
        QTest::newRow("files/ links to ~/Documents") << "files";
        QTest::newRow("info/ links to ~/Documents") << "info";
    }
    void linkedHomeTrashTakesNothing() {
        QFETCH(QString, linked);
        QTemporaryDir tmp;
        const QString home = tmp.path();
        QVERIFY(makeHome(home));
        const QString documents = home + "/Documents";
        QVERIFY(kt::writeFile(documents + "/report.odt", "mine"));
        QVERIFY(kt::writeFile(documents + "/photo.jpg", "mine"));
        const QString trash = home + "/.local/share/Trash";
        // The other half is made a real folder, so the link is the one thing wrong with this
        // Trash. This also creates the Trash folder the link is put in.
        QVERIFY(QDir().mkpath(trash + (linked == "files" ? "/info" : "/files")));
        QVERIFY(QFile::link(documents, trash + "/" + linked));

        const Run r = runKelvrin(home, {"--clean", "storage"});
        QCOMPARE(r.status, 0);
        const QStringList results = r.lines.filter(QRegularExpression("^결과: "));
        QCOMPARE(results.size(), 1);
        // Both leftovers from makeHome are counted as not moved, yet the exit status above is
        // still 0.
        QVERIFY2(results.first().contains("휴지통으로 옮김 0개") && results.first().contains("못 옮김 2개"),
                 qPrintable(results.first()));
        // Hidden entries are listed too, so anything put there through the link would show, be it
        // an item or a .trashinfo file.
        QCOMPARE(
            QDir(documents).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
            (QStringList{"photo.jpg", "report.odt"}));
        QVERIFY(QFileInfo::exists(derivedData(home)));
        QVERIFY(QFileInfo::exists(deviceSupport(home)));
        QFile log(home + "/Library/Logs/Sarvetta.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(log.readAll()).count("휴지통으로 못 옮김 "), 2);

        const Run plan = runKelvrin(home, {"--snapshot", "--plan"});
        QCOMPARE(plan.status, 0);
        // With the link followed, the two documents would count as trash and could be offered for
        // deletion; 0KB shows that they are not.
        QCOMPARE(
            plan.lines.filter(QRegularExpression("^계획 \\[휴지통 비우기\\] 메모리 0KB 디스크 0KB")).size(),
            1);
        QVERIFY(plan.lines.filter("영구 삭제").isEmpty());
    }

    // The cleanup does nothing with an argument it does not take, or an --only without its words:
    // one line on standard error names it, and the exit status is 2.
    void argumentsItDoesNotTakeStopIt_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("named");
        QTest::newRow("--only=WORD") << QStringList{"--clean", "storage", "--only=node_modules"}
                                     << "--only=node_modules";
        QTest::newRow("--only last") << QStringList{"--clean", "storage", "--only"} << "--only";
        // An option after --only is not taken as its word, so the complaint is about --only and
        // not about --dry-run.
        QTest::newRow("--only before another option")
            << QStringList{"--clean", "storage", "--only", "--dry-run"} << "--only";
        QTest::newRow("--dry-run") << QStringList{"--clean", "storage", "--dry-run"} << "--dry-run";
        QTest::newRow("before --clean") << QStringList{"-n", "--clean", "storage"} << "-n";
        QTest::newRow("a second --only")
            << QStringList{"--clean", "storage", "--only", "빌드", "--only", "기기"} << "--only";
        QTest::newRow("a word too many")
            << QStringList{"--clean", "storage", "node_modules"} << "node_modules";
        QTest::newRow("another kind") << QStringList{"--clean", "procs", "--dry-run"} << "--dry-run";
        // --clean with a kind wins over the other modes, and takes none of their words.
        QTest::newRow("--menu beside it") << QStringList{"--menu", "--clean", "Sims"} << "--menu";
    }
    void argumentsItDoesNotTakeStopIt() {
        QFETCH(QStringList, args);
        QFETCH(QString, named);
        QTemporaryDir tmp;
        const QString home = tmp.path();
        // The home holds items that a cleanup would move, so finding them in place afterwards
        // shows that the program really stopped.
        QVERIFY(makeHome(home));
        const Run r = runKelvrin(home, args);
        QCOMPARE(r.status, 2);
        QVERIFY2(r.lines.isEmpty(), qPrintable(r.lines.join('\n')));
        const QStringList errorLines = r.errors.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(errorLines.size(), 1);
        QVERIFY2(errorLines[0].contains(named) && errorLines[0].contains("아무것도 하지 않았습니다"),
                 qPrintable(errorLines[0]));
        QVERIFY(QFileInfo::exists(derivedData(home)));
        QVERIFY(QFileInfo::exists(deviceSupport(home)));
        QVERIFY(historyKinds(home).isEmpty());
    }

    // A cleanup whose record cannot be written does its work, prints its results, then says the
    // record is missing and exits 1.
    void aLostRecordIsReported_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("kind");
        QTest::newRow("history is a folder") << "history.jsonl" << "folder";
        QTest::newRow("history links to /dev/zero") << "history.jsonl" << "link to /dev/zero";
        QTest::newRow("lock is a FIFO") << "history.jsonl.lock" << "fifo";
    }
    void aLostRecordIsReported() {
        QFETCH(QString, which);
        QFETCH(QString, kind);
        QTemporaryDir tmp;
        const QString home = tmp.path();
        QVERIFY(makeHome(home));
        const QString support = home + "/Library/Application Support/Sarvetta";
        QVERIFY(QDir().mkpath(support));
        const QString path = support + "/" + which;
        QVERIFY(kt::makeHostileEntry(path, kind));

        const Run r = runKelvrin(home, {"--clean", "storage"});
        // The status differs from the 2 of a refused command line: here the cleanup ran, and only
        // its record was lost.
        QCOMPARE(r.status, 1);
        QCOMPARE(r.lines.filter(QRegularExpression("^결과: ")).size(), 1);
        QVERIFY(r.lines.last().startsWith("한 뒤: 스왑 "));
        QVERIFY2(r.errors.startsWith("기록 실패: "), qPrintable(r.errors));
        // The move is not undone when the record fails: the item has left its place all the same.
        QVERIFY(!QFileInfo::exists(derivedData(home)));
    }
};

KELVRIN_TEST(CliSnapshotTest)
KELVRIN_TEST(CliCleanTest)
#include "tst_cli.moc"
