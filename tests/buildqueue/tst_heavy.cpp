// heavy.sh itself, run as real processes on a temporary home: turns, exit statuses, status, dead
// jobs, refused names, and that it rates memory pressure and reads `max` as the program does.
#include "buildqueue/buildqueue.h"
#include "core/globals.h"
#include "core/queue.h"
#include "core/settings.h"
#include "platform/memory.h"
#include "testmain.h"
#include "testutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Time allowed for a process to end, in milliseconds. For a queued job it includes the wait for
// its turn, not just the run of its command.
constexpr int finishMs = 20000;

// Tests the condition before looking at the clock, so one that already holds returns at once;
// after that it polls every 20 ms. A timeout gives false, which the caller has to check.
template <typename Pred> bool waitUntil(Pred done, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QThread::msleep(20);
    }
    return true;
}

// Only HOME is replaced. PATH and the rest are kept, so the script finds its tools as usual while
// its state goes to the temporary home.
QProcessEnvironment environmentFor(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    return env;
}

// One heavy.sh process in a session of its own, so that everything it started can be ended with
// it: the whole group is killed when the job goes out of scope.
class Job {
public:
    Job(const QString& home, const QString& program, const QStringList& args) {
        proc_.setProcessEnvironment(environmentFor(home));
        // Runs in the child before the program starts. setsid() makes the child the leader of a
        // new process group whose number is its own pid, which is why a negative pid reaches
        // heavy.sh and its command together, and not the test program.
        proc_.setChildProcessModifier([] { ::setsid(); });
        proc_.start(program, args);
        // The pid is stored because QProcess reports 0 once the process has ended, and tests still
        // need the number then. After a failed start it stays 0.
        if (proc_.waitForStarted(5000)) pid_ = static_cast<pid_t>(proc_.processId());
    }
    ~Job() {
        // With pid_ at 0 the call would signal the test's own group, hence the check. The group is
        // killed even when heavy.sh itself has ended, since its command may still be running.
        if (pid_ > 0) ::kill(-pid_, SIGKILL);
        proc_.waitForFinished(5000);
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    pid_t pid() const { return pid_; }
    // The exit status, or -1 when it did not end in time or was ended by a signal.
    int finish(int ms = finishMs) {
        // Call this once per job: waitForFinished() also returns false for a process already seen
        // to end, so a second call would give -1 whatever the real status was.
        if (!proc_.waitForFinished(ms) || proc_.exitStatus() != QProcess::NormalExit) return -1;
        return proc_.exitCode();
    }
    bool running() const { return proc_.state() != QProcess::NotRunning; }
    // Reading takes the text out of the buffer, so a second call returns only what came since the
    // first.
    QByteArray output() { return proc_.readAllStandardOutput(); }
    QByteArray errors() { return proc_.readAllStandardError(); }

private:
    QProcess proc_;
    pid_t pid_ = 0;
};

// A temporary home with heavy.sh installed the way the program installs it.
struct QueueHome {
    // Has to stay before work, whose initializer uses it; members are built in the order they are
    // declared. In a test, jobs are declared after the QueueHome, so they are killed before the
    // temporary home goes.
    kt::TempHome home;
    QString work = home.file("work");

    // Makes the state folders up front, so that a test can plant entries in them before any
    // heavy.sh has run. A test about a fresh home has to remove them first.
    QueueHome() {
        QDir().mkpath(work);
        QDir().mkpath(kv::heavyDir + "/slots");
        QDir().mkpath(kv::heavyDir + "/waiting");
    }
    // Returns a bool instead of checking here, because a failed QVERIFY only leaves the function
    // it stands in and the test would go on without the script.
    bool install() { return kv::BuildQueue::install() == kv::BuildQueue::Result::ok; }
    std::unique_ptr<Job> run(const QString& name, const QStringList& command) {
        // The job starts right away and is ended when the pointer goes. The two dashes separate
        // the queue's own words from the command, which may contain dashes of its own.
        return std::make_unique<Job>(home.path(), kv::BuildQueue::scriptPath(),
                                     QStringList{"run", name, "--"} + command);
    }
    // A shell snippet as the command, with the work folder as $1 and more words after it.
    std::unique_ptr<Job> runShell(const QString& name, const QString& snippet, const QStringList& more = {}) {
        // For sh -c the first word after the snippet becomes $0, here "sh", so the work folder is
        // $1 and the words in more start at $2. With {"b", "a"} the snippet sees $2 as b and $3 as
        // a.
        return run(name, QStringList{"/bin/sh", "-c", snippet, "sh", work} + more);
    }
    // Waits for the script to end and returns its standard output only. A run that fails to start
    // gives an empty string, which the callers' text checks turn into a failure.
    QString status() {
        QProcess p;
        p.setProcessEnvironment(environmentFor(home.path()));
        p.start(kv::BuildQueue::scriptPath(), {"status"});
        p.waitForFinished(finishMs);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The pid of a process of ours that has ended, as a killed job leaves it in its state files;
    // 0 when it did not run.
    pid_t endedPid() {
        Job gone(home.path(), "/bin/true", {});
        // finish() has reaped the process by now, so the number belongs to no process, not even a
        // zombie, unless the system hands it out again.
        return gone.finish() == 0 ? gone.pid() : 0;
    }
    bool exists(const QString& name) const { return QFileInfo::exists(work + "/" + name); }
    void touch(const QString& name) const { kt::writeFile(work + "/" + name, ""); }
    // Hidden entries count, so a check for an empty folder also catches temporary files left
    // behind. A missing folder lists as empty as well.
    QStringList entries(const QString& sub) const {
        return QDir(kv::heavyDir + "/" + sub)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
};

// Waits for a marker file of the work folder ($1), at most five seconds.
const QString waitFor = QStringLiteral(
    "i=0; while [ ! -e \"$1/$2\" ]; do i=$((i+1)); [ $i -gt 250 ] && exit 98; sleep 0.02; done");

} // namespace

// Each test builds its own QueueHome, so no queue state passes from one to the next. The usual
// course is to set max, plant state or start jobs, wait for marker files in the work folder, then
// check the exit statuses and that slots and waiting are empty again.
class HeavyScriptTest : public QObject {
    Q_OBJECT

private slots:
    // With max 1, three jobs started together run one at a time and each keeps its own status.
    void oneAtATimeWithTheirOwnExitStatus() {
        QueueHome q;
        QVERIFY(q.install());
        kv::writeMaxHeavy(1);
        // mkdir fails when the folder exists, so a job that overlaps another exits with 99 instead
        // of its own number. The 0.3 seconds keep the folder there long enough for an overlap to
        // meet it.
        const QString job = QStringLiteral("mkdir \"$1/busy\" || exit 99; echo \"$2\" >> \"$1/order\"; sleep "
                                           "0.3; rmdir \"$1/busy\"; exit \"$2\"");
        auto a = q.runShell("job-a", job, {"3"});
        auto b = q.runShell("job-b", job, {"5"});
        auto c = q.runShell("job-c", job, {"7"});
        QCOMPARE(a->finish(), 3);
        QCOMPARE(b->finish(), 5);
        QCOMPARE(c->finish(), 7);
        QFile order(q.work + "/order");
        QVERIFY(order.open(QIODevice::ReadOnly));
        // Three lines, each ended by a line feed, split into four parts, the last one empty. Which
        // job went first is left open, since the three start at nearly the same time.
        QCOMPARE(order.readAll().split('\n').size(), 4);
        QVERIFY(q.entries("slots").isEmpty());
        QVERIFY(q.entries("waiting").isEmpty());
    }

    // With max 2, each of two jobs sees the other one running.
    void twoTogetherWithMaxTwo() {
        QueueHome q;
        QVERIFY(q.install());
        kv::writeMaxHeavy(2);
        // Each job makes the marker named by $3 and then waits for the one named by $2: pair-a
        // makes a and waits for b, pair-b the other way round. Run one after the other, the first
        // would find no marker in about five seconds and exit with 98.
        const QString job = QStringLiteral("touch \"$1/$3\"; ") + waitFor;
        auto a = q.runShell("pair-a", job, {"b", "a"});
        auto b = q.runShell("pair-b", job, {"a", "b"});
        QCOMPARE(a->finish(), 0);
        QCOMPARE(b->finish(), 0);
    }

    // `status`, the program's readQueue and the state files agree on who runs and who waits.
    void statusAndReadQueueShowRunningAndWaiting() {
        QueueHome q;
        QVERIFY(q.install());
        kv::writeMaxHeavy(1);
        // The snippet gives up after about five seconds, so everything from here to the release,
        // the status call included, has to fit in that time, or build-a ends with 98.
        auto a = q.runShell("build-a", QStringLiteral("touch \"$1/a\"; ") + waitFor, {"release"});
        // test-b may start only once build-a holds the slot, otherwise either of them could be the
        // one that runs.
        QVERIFY(waitUntil([&] { return q.exists("a"); }));
        auto b = q.runShell("test-b", QStringLiteral("touch \"$1/b\"; ") + waitFor, {"release"});
        QVERIFY(waitUntil([] { return kv::readQueue().waiting.size() == 1; }));

        const kv::QueueView view = kv::readQueue();
        QCOMPARE(view.running.size(), 1);
        QCOMPARE(view.running[0].name, QStringLiteral("build-a"));
        // The pid in the state is that of heavy.sh, not of its command. The job starts the script
        // directly, so it is also the pid QProcess knows.
        QCOMPARE(view.running[0].pid, a->pid());
        QVERIFY(view.running[0].since > 0);
        QCOMPARE(view.waiting[0].name, QStringLiteral("test-b"));
        QCOMPARE(view.waiting[0].pid, b->pid());
        QVERIFY(!q.exists("b"));

        const QString status = q.status();
        const qsizetype running = status.indexOf("Running:");
        const qsizetype waiting = status.indexOf("Waiting:");
        QVERIFY2(running >= 0 && waiting > running, qPrintable(status));
        const qsizetype aAt = status.indexOf("build-a");
        const qsizetype bAt = status.indexOf("test-b");
        // The names are placed by their offsets: build-a between the two headings, test-b after
        // the second. Finding both somewhere in the text would not show that they are listed under
        // the right heading.
        QVERIFY2(aAt > running && aAt < waiting && bAt > waiting, qPrintable(status));
        QVERIFY2(status.contains(QString::number(a->pid())) && status.contains(QString::number(b->pid())),
                 qPrintable(status));

        // One marker releases both. build-a ends and frees the slot, then test-b starts and finds
        // the marker already there.
        q.touch("release");
        QCOMPARE(a->finish(), 0);
        QCOMPARE(b->finish(), 0);
        const kv::QueueView after = kv::readQueue();
        QVERIFY(after.running.isEmpty() && after.waiting.isEmpty());
        QVERIFY(q.entries("slots").isEmpty());
        QVERIFY(q.entries("waiting").isEmpty());
    }

    // A job that dies, politely or not, gives its slot to the next one.
    void killedJobFreesItsSlot_data() {
        QTest::addColumn<bool>("wholeGroup");
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("firstStatus"); // -1: killed itself
        QTest::newRow("SIGKILL to heavy.sh and its command") << true << int(SIGKILL) << -1;
        // A shell reports death by a signal as 128 plus its number, so SIGTERM, 15, gives 143.
        // Here heavy.sh catches the signal and exits by itself, while SIGKILL cannot be caught and
        // finish() gives -1.
        QTest::newRow("SIGTERM to heavy.sh alone") << false << int(SIGTERM) << 128 + SIGTERM;
    }
    void killedJobFreesItsSlot() {
        QFETCH(bool, wholeGroup);
        QFETCH(int, signal);
        QFETCH(int, firstStatus);
        QueueHome q;
        QVERIFY(q.install());
        kv::writeMaxHeavy(1);
        // exec puts sleep in the place of the shell, so the process heavy.sh started is the sleep
        // itself and a signal sent to that pid ends it. Without exec, sleep would be a child that
        // could outlive its shell.
        auto a = q.runShell("doomed", QStringLiteral("touch \"$1/a\"; exec sleep 30"));
        QVERIFY(waitUntil([&] { return q.exists("a"); }));
        auto b = q.runShell("next", QStringLiteral("touch \"$1/b\""));
        // The second job must be in line before the first one dies; otherwise it would just find a
        // free slot, and no handover would be tested.
        QVERIFY(waitUntil([] { return kv::readQueue().waiting.size() == 1; }));
        QVERIFY(!q.exists("b"));

        // A negative pid addresses the whole group, heavy.sh and its command; the plain pid
        // addresses heavy.sh alone, which then has to end the command itself.
        QCOMPARE(::kill(wholeGroup ? -a->pid() : a->pid(), signal), 0);
        QCOMPARE(a->finish(), firstStatus);
        QCOMPARE(b->finish(), 0);
        QVERIFY(q.exists("b"));
        QVERIFY(q.entries("slots").isEmpty());
        QVERIFY(q.entries("waiting").isEmpty());
        // SIGTERM reached the command too: nothing of the first job is left.
        QVERIFY(waitUntil([&] { return ::kill(-a->pid(), 0) != 0; }, 5000));
    }

    // A job whose waiting entry was left by a killed heavy.sh does not block the line.
    void deadWaitingEntryIsForgotten() {
        QueueHome q;
        QVERIFY(q.install());
        kv::writeMaxHeavy(1);
        const pid_t dead = q.endedPid();
        QVERIFY(dead > 0);
        // The file name is a turn number of sixteen digits, a hyphen and the pid. The low number
        // puts the ghost early in the line, so a script that took it for alive would keep the real
        // job waiting.
        QVERIFY(kt::writeFile(kv::heavyDir + "/waiting/0000000000000001-" + QString::number(dead),
                              "name=ghost\npid=" + QByteArray::number(dead) + "\n"));
        auto job = q.runShell("alive", QStringLiteral("exit 4"));
        QCOMPARE(job->finish(), 4);
        QVERIFY(q.entries("waiting").isEmpty());
    }

    // A job whose process has ended but was never reaped (a zombie, where nothing reaps
    // orphans) holds no slot and is no turn ahead, though its pid and start time still match.
    void aZombieHoldsNothing_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("asCommand"); // the zombie is the slot's command, heavy.sh is gone
        QTest::newRow("slot of a zombie") << "slots/1/info" << false;
        QTest::newRow("slot whose command is a zombie") << "slots/1/info" << true;
        QTest::newRow("waiting turn of a zombie") << "waiting/0000000000000001-1" << false;
    }
    void aZombieHoldsNothing() {
        QFETCH(QString, entry);
        QFETCH(bool, asCommand);
        QueueHome q;
        QVERIFY(q.install());
        kv::writeMaxHeavy(1);
        // A zombie still has its pid, and kill with signal 0 succeeds on it, so the script has to
        // look at the process state as well. This object has to live until the job has finished.
        const kt::Zombie zombie;
        QVERIFY(zombie.pid() > 0);
        const QByteArray zpid = QByteArray::number(zombie.pid());
        const pid_t dead = q.endedPid();
        QVERIFY(dead > 0);
        // In the asCommand row heavy.sh's pid is one that has ended, and the zombie appears only
        // as the command; in the other rows the zombie is the job itself. Its start time is the
        // real one in both cases, so a comparison of start times does not expose it.
        const QByteArray state = asCommand ? "name=old\npid=" + QByteArray::number(dead) +
                                                 "\nstart=1\ncommand=" + zpid +
                                                 "\ncommandstart=" + zombie.startTime() + "\n"
                                           : "name=old\npid=" + zpid + "\nstart=" + zombie.startTime() + "\n";
        QVERIFY(kt::writeFile(kv::heavyDir + "/" + entry, state));
        auto job = q.runShell("next", QStringLiteral("touch \"$1/ran\""));
        // Eight seconds instead of the default: a job held up by the zombie would come back as -1
        // here.
        QCOMPARE(job->finish(8000), 0);
        QVERIFY(q.exists("ran"));
        QVERIFY(q.entries("slots").isEmpty());
        QVERIFY(q.entries("waiting").isEmpty());
    }

    // The queue's folders are looked at before anything is made in them: through a link to a
    // folder of the user's nothing is made, and the job is refused.
    void stateFoldersAreCheckedBeforeAnythingIsMade_data() {
        QTest::addColumn<QStringList>("held"); // what the linked folder holds; empty list: no link
        QTest::addColumn<int>("status");
        QTest::newRow("heavy links to a folder of documents") << QStringList{"letter.txt"} << 125;
        QTest::newRow("heavy links to a folder that has slots/")
            << QStringList{"slots/", "letter.txt"} << 125;
        QTest::newRow("a fresh home: the folders are made") << QStringList{} << 0;
    }
    void stateFoldersAreCheckedBeforeAnythingIsMade() {
        QFETCH(QStringList, held);
        QFETCH(int, status);
        QueueHome q;
        QVERIFY(q.install());
        // QueueHome has already made this folder with slots and waiting in it, and the link needs
        // the name to be free.
        QVERIFY(QDir(kv::heavyDir).removeRecursively());
        const QString documents = q.home.file("Documents");
        // A name ending in a slash stands for a folder, the others for files. With an empty list
        // nothing is made, and the documents folder does not exist.
        for (const QString& name : held)
            QVERIFY(name.endsWith('/') ? QDir().mkpath(documents + "/" + name)
                                       : kt::writeFile(documents + "/" + name, "mine"));
        if (!held.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(kv::heavyDir).absolutePath()));
            QVERIFY(QFile::link(documents, kv::heavyDir));
        } else {
            // Removes the parent as well, so the script has to make the whole path, not just slots
            // and waiting.
            QVERIFY(QDir(kv::supportDir).removeRecursively());
        }
        auto job = q.runShell("careful", QStringLiteral("touch \"$1/ran\""));
        QCOMPARE(job->finish(), status);
        QCOMPARE(q.exists("ran"), status == 0);
        if (held.isEmpty()) {
            for (const char* sub : {"slots", "waiting"}) {
                // isDir() follows links, so a link to a folder would pass it; the second test
                // demands a real folder.
                const QFileInfo made(kv::heavyDir + "/" + sub);
                QVERIFY(made.isDir() && !made.isSymLink());
            }
            return;
        }
        QStringList names;
        for (const QString& name : held)
            names << (name.endsWith('/') ? name.chopped(1) : name);
        names.sort();
        // The listing has to match exactly, hidden entries included, so a slots or waiting folder
        // made through the link would show up as an extra name.
        QCOMPARE(
            QDir(documents).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
            names);
        // In the row where slots existed before, the listing above cannot show something made
        // inside it, so its content is checked separately.
        QVERIFY(QDir(documents + "/slots").isEmpty() || !QFileInfo::exists(documents + "/slots"));
    }

    void refusedNames_data() {
        QTest::addColumn<QString>("name");
        // A name with a slash or dots could lead out of a folder if used in a path, and a line
        // break would add a line of its own to the state file, which holds one key=value per line.
        QTest::newRow("../x") << "../x";
        QTest::newRow("..") << "..";
        QTest::newRow("a/b") << "a/b";
        QTest::newRow("line feed") << "two\nlines";
        QTest::newRow("carriage return") << "two\rlines";
        QTest::newRow("empty") << "";
    }
    void refusedNames() {
        QFETCH(QString, name);
        QueueHome q;
        QVERIFY(q.install());
        auto job = q.runShell(name, QStringLiteral("touch \"$1/ran\""));
        // Status 2 stands for wrong use, as it does for missing dashes or an unknown command in
        // helpAndWrongUse(). It comes before a turn is taken, so no entry is left in either
        // folder.
        QCOMPARE(job->finish(), 2);
        QVERIFY(!job->errors().isEmpty());
        QVERIFY(!q.exists("ran"));
        QVERIFY(q.entries("slots").isEmpty());
        QVERIFY(q.entries("waiting").isEmpty());
    }

    // The command's words reach it as they are: nothing is expanded or evaluated on the way.
    void commandWordsAreNotReinterpreted() {
        QueueHome q;
        QVERIFY(q.install());
        const QString trap = q.work + "/pwned";
        // printf repeats its format for every word, so the brackets show where each word begins
        // and ends: "a b" stays one word and the empty word prints as []. The last "--" must
        // survive too, since only the first one is the separator. An evaluated word would create
        // the trap file.
        auto job = q.run("literal", {"/usr/bin/printf", "[%s]", "a b", "$(touch " + trap + ")", "*",
                                     "; touch " + trap, "", "--"});
        QCOMPARE(job->finish(), 0);
        QCOMPARE(job->output(),
                 QByteArray("[a b][$(touch " + trap.toUtf8() + ")][*][; touch " + trap.toUtf8() + "][][--]"));
        QVERIFY(!QFileInfo::exists(trap));
    }

    void commandThatCannotRunReportsItsStatus() {
        QueueHome q;
        QVERIFY(q.install());
        auto job = q.run("missing", {q.work + "/no-such-tool"});
        // 127 is the shell's status for a command that is not found. The slot was already taken at
        // that point and has to be given back all the same.
        QCOMPARE(job->finish(), 127);
        QVERIFY(q.entries("slots").isEmpty());
    }

    // While memory pressure is red the job keeps waiting, saying why; once it eases it starts.
    void redMemoryHoldsNewJobs() {
        QueueHome q;
        QVERIFY(q.install());
        // The flag has to exist before the job starts, or the job could get its turn before the
        // first reading.
        q.touch("red");
        // The script's own logic with its pressure reading replaced by a flag file.
        const QString driver = QStringLiteral(
            "source \"$1\"; red_flag=$2; memory_is_red() { [[ -e $red_flag ]]; }; shift 2; main \"$@\"");
        // The word bash after the driver is $0, the script is $1 and the flag file $2; shift 2
        // leaves "run held -- ..." for main. The replacement function is defined after the source
        // command, because sourcing would otherwise overwrite it with the script's own.
        Job job(q.home.path(), "/bin/bash",
                {"-c", driver, "bash", kv::BuildQueue::scriptPath(), q.work + "/red", "run", "held", "--",
                 "/bin/sh", "-c", "touch \"$1/ran\"", "sh", q.work});
        QVERIFY(waitUntil([] {
            const kv::QueueView v = kv::readQueue();
            return v.waiting.size() == 1 && v.waiting[0].reason == QStringLiteral("memory pressure red");
        }));
        // Gives a job that ignores the flag time to start. No other job is running then, so a full
        // queue cannot be the reason for the wait.
        QThread::msleep(800);
        QVERIFY(!q.exists("ran"));
        QVERIFY(kv::readQueue().running.isEmpty());
        QCOMPARE(kv::readQueue().waiting[0].pid, job.pid());

        QVERIFY(QFile::remove(q.work + "/red"));
        QCOMPARE(job.finish(), 0);
        QVERIFY(q.exists("ran"));
    }

    // A state folder that is a link, or an entry heavy.sh did not make, is never removed nor
    // emptied: the job is refused (a linked folder) or runs past it, and says so.
    void foreignStateIsLeftAlone_data() {
        QTest::addColumn<QString>("linked"); // "heavy", "slots", "waiting" or empty
        QTest::addColumn<int>("status");
        QTest::newRow("heavy is a link") << "heavy" << 125;
        // Slots and waiting are linked separately, because a script that checked only the top
        // folder would pass the first row and still clear out the user's files through the other
        // two.
        QTest::newRow("slots is a link") << "slots" << 125;
        QTest::newRow("waiting is a link") << "waiting" << 125;
        QTest::newRow("foreign entries in real folders") << "" << 0;
    }
    void foreignStateIsLeftAlone() {
        QFETCH(QString, linked);
        QFETCH(int, status);
        QueueHome q;
        QVERIFY(q.install());
        kv::writeMaxHeavy(1);
        const pid_t dead = q.endedPid();
        QVERIFY(dead > 0);
        // Names a process that has ended, so every file with this text looks like the remains of a
        // dead job, which the script would normally clear away.
        const QByteArray deadState = "name=ghost\npid=" + QByteArray::number(dead) + "\n";
        // A folder of the user's that looks like a queue folder whose jobs all died.
        const QString elsewhere = q.home.file("photos");
        // The layout fits each link: through heavy the script would meet slots/1 and waiting,
        // through slots it would meet 1/info and 1/b.jpg. Every folder that looks like a slot also
        // holds a photo, which clearing the slot would delete.
        const QStringList precious{"a.jpg",         "1/info",
                                   "1/b.jpg",       "slots/1/info",
                                   "slots/1/c.jpg", "waiting/0000000000000001-" + QString::number(dead),
                                   "waiting/d.jpg"};
        for (const QString& name : precious)
            QVERIFY(kt::writeFile(elsewhere + "/" + name, name.endsWith("jpg") ? "photo" : deadState));
        // Inside the real folders: a dead slot holding a photo and a waiting file not named like ours.
        QVERIFY(kt::writeFile(kv::heavyDir + "/slots/7/info", deadState));
        QVERIFY(kt::writeFile(kv::heavyDir + "/slots/7/e.jpg", "photo"));
        QVERIFY(kt::writeFile(kv::heavyDir + "/waiting/notes", deadState));
        if (!linked.isEmpty()) {
            // The real folder is removed with what was planted in it, so the link can take its
            // name. The waiting link goes to the inner waiting folder, the other two to photos
            // itself.
            const QString at = linked == "heavy" ? kv::heavyDir : kv::heavyDir + "/" + linked;
            QVERIFY(QDir(at).removeRecursively());
            QVERIFY(QFile::link(linked == "waiting" ? elsewhere + "/waiting" : elsewhere, at));
        }
        auto job = q.runShell("careful", QStringLiteral("touch \"$1/ran\""));
        QCOMPARE(job->finish(), status);
        QCOMPARE(q.exists("ran"), status == 0);
        // Holds for all four rows: the job that runs past the foreign entries also has to report
        // them.
        QVERIFY(!job->errors().isEmpty());
        for (const QString& name : precious)
            QVERIFY2(QFileInfo::exists(elsewhere + "/" + name), qPrintable(name));
        // Only the photo and the oddly named file are required to stay. The info file of slot 7 is
        // not checked, since it reads like the script's own state and may be cleared.
        if (linked.isEmpty()) {
            QVERIFY(QFileInfo::exists(kv::heavyDir + "/slots/7/e.jpg"));
            QVERIFY(QFileInfo::exists(kv::heavyDir + "/waiting/notes"));
        }
    }

    // Killing heavy.sh alone does not free its slot while its command goes on.
    void slotStaysTakenWhileTheCommandRuns() {
        QueueHome q;
        QVERIFY(q.install());
        kv::writeMaxHeavy(1);
        auto a = q.runShell("first", QStringLiteral("touch \"$1/a\"; sleep 2; touch \"$1/a-done\""));
        QVERIFY(waitUntil([&] { return q.exists("a"); }));
        // The positive pid hits heavy.sh alone. Its command stays in the group and runs on for
        // about two seconds, until it has made a-done.
        QCOMPARE(::kill(a->pid(), SIGKILL), 0);
        QCOMPARE(a->finish(), -1);
        // Status 9 means the second job got its turn while the first command was still going.
        auto b = q.runShell("second", QStringLiteral("[ -e \"$1/a-done\" ] || exit 9"));
        QCOMPARE(b->finish(), 0);
        QVERIFY(waitUntil([&] { return q.entries("slots").isEmpty(); }, 5000));
    }

    // Nothing in the folder can hold the queue for good, nor make a turn slow.
    void hostileStateDoesNotWedgeTheQueue_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("slots/1 is a file") << "file";
        QTest::newRow("slots/1 is a FIFO") << "fifo";
        QTest::newRow("slots/1 is a link to a folder") << "link";
        QTest::newRow("waiting entry of another live process") << "reused";
        QTest::newRow("slot of another live process") << "reused-slot";
        QTest::newRow("max is 256 KB of blanks") << "max";
    }
    void hostileStateDoesNotWedgeTheQueue() {
        QFETCH(QString, kind);
        QueueHome q;
        QVERIFY(q.install());
        kv::writeMaxHeavy(1);
        const QString slot1 = kv::heavyDir + "/slots/1";
        // Declared outside the branches so that the sleeping process lives until the end of the
        // test; made inside one, it would be killed before the queue looked at its pid.
        std::unique_ptr<Job> other;
        QString left; // what must still be there afterwards
        if (kind == "file") {
            QVERIFY(kt::writeFile(slot1, "mine"));
            left = slot1;
        } else if (kind == "fifo") {
            // Opening a FIFO that has no writer can block, so a script that read slots/1 without
            // checking its type would hang here.
            QCOMPARE(::mkfifo(QFile::encodeName(slot1).constData(), 0600), 0);
            left = slot1;
        } else if (kind == "link") {
            QVERIFY(kt::writeFile(q.home.file("folder/keep"), "x"));
            QVERIFY(QFile::link(q.home.file("folder"), slot1));
            left = q.home.file("folder/keep");
        } else if (kind == "reused" || kind == "reused-slot") {
            // The pid is alive but belongs to a sleep, as when the system has given a dead job's
            // number to another process. A script that only asked whether the pid exists would
            // wait for its 30 seconds and miss the limit below.
            other = std::make_unique<Job>(q.home.path(), "/bin/sleep", QStringList{"30"});
            const QByteArray state = "name=old\npid=" + QByteArray::number(other->pid()) + "\n";
            left = kind == "reused" ? kv::heavyDir + "/waiting/0000000000000001-1"
                                    : kv::heavyDir + "/slots/1/info";
            QVERIFY(kt::writeFile(left, state));
            left.clear(); // a stale entry of ours, which may go
        } else {
            // The blanks are followed by an ordinary 1. The row is about time: trimming that many
            // blanks one by one could take the script longer than the limit allows.
            QVERIFY(kt::writeFile(kv::heavyDir + "/max", QByteArray(256 * 1024, ' ') + "1\n"));
        }
        QElapsedTimer timer;
        timer.start();
        auto job = q.runShell("goes", QStringLiteral("touch \"$1/ran\""));
        QCOMPARE(job->finish(8000), 0);
        QVERIFY2(timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(q.exists("ran"));
        if (!left.isEmpty())
            QVERIFY2(QFileInfo::exists(left) || QFileInfo(left).isSymLink(), qPrintable(left));
    }

    // heavy.sh reads `max` by the program's rule.
    void maxIsReadLikeTheProgram_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("expected");
        // A null array means that no file is written, whereas the "empty" row passes an empty but
        // non-null array and gets a file of zero bytes.
        QTest::newRow("missing") << QByteArray() << 1;
        QTest::newRow("3 and a line feed") << QByteArray("3\n") << 3;
        QTest::newRow("4 between blanks") << QByteArray(" 4 ") << 4;
        QTest::newRow("+2") << QByteArray("+2") << 2;
        QTest::newRow("leading zeros") << QByteArray("0003\n") << 3;
        QTest::newRow("tab and CRLF") << QByteArray("\t2\r\n") << 2;
        // Numbers outside 1 to 4 fall back to 1 and are not moved to the nearest limit: 5 gives 1,
        // not 4. The same goes for text, fractions, two numbers and a value too large for 64 bits.
        QTest::newRow("5") << QByteArray("5\n") << 1;
        QTest::newRow("0") << QByteArray("0\n") << 1;
        QTest::newRow("-2") << QByteArray("-2\n") << 1;
        QTest::newRow("two") << QByteArray("two\n") << 1;
        QTest::newRow("2.5") << QByteArray("2.5\n") << 1;
        QTest::newRow("two numbers") << QByteArray("1 2\n") << 1;
        QTest::newRow("empty") << QByteArray("") << 1;
        QTest::newRow("huge") << QByteArray("99999999999999999999999\n") << 1;
    }
    void maxIsReadLikeTheProgram() {
        QFETCH(QByteArray, content);
        QFETCH(int, expected);
        QueueHome q;
        QVERIFY(q.install());
        if (!content.isNull()) QVERIFY(kt::writeFile(kv::heavyDir + "/max", content));
        // The program's reader and the script are both held to the expected value, so a change to
        // the rule has to be made in both places.
        QCOMPARE(kv::readMaxHeavy(), expected);
        const QString status = q.status();
        // The wording of the status line is part of the test; rephrasing it in the script breaks
        // this match.
        const QRegularExpressionMatch m = QRegularExpression("at most (\\d+) at once").match(status);
        QVERIFY2(m.hasMatch(), qPrintable(status));
        QCOMPARE(m.captured(1).toInt(), expected);
    }

    void helpAndWrongUse() {
        QueueHome q;
        QVERIFY(q.install());
        Job help(q.home.path(), kv::BuildQueue::scriptPath(), {"--help"});
        QCOMPARE(help.finish(), 0);
        const QByteArray text = help.output();
        QVERIFY(text.contains("heavy.sh run NAME -- COMMAND"));
        QVERIFY(text.contains("heavy.sh status"));
        Job noDashes(q.home.path(), kv::BuildQueue::scriptPath(), {"run", "x", "/bin/true"});
        QCOMPARE(noDashes.finish(), 2);
        Job unknown(q.home.path(), kv::BuildQueue::scriptPath(), {"start"});
        QCOMPARE(unknown.finish(), 2);
    }
};

// heavy.sh rates memory pressure with the program's sources and numbers.
class HeavyPressureTest : public QObject {
    Q_OBJECT

    static QString shipped() {
        // Reads the script from the program's resources, so no install is needed. A missing
        // resource gives an empty string, and the pattern search in the thresholds test then fails
        // instead of passing unnoticed.
        QFile f(QStringLiteral(":/heavy.sh"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void thresholdsAreTheProgramsOwn_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<double>("constant");
        QTest::newRow("PSI warning") << "PSI_WARN_SOME_AVG10" << kv::platform::psiWarnSomeAvg10;
        QTest::newRow("PSI critical") << "PSI_CRITICAL_SOME_AVG10" << kv::platform::psiCriticalSomeAvg10;
        QTest::newRow("available warning") << "AVAILABLE_WARN_PCT" << kv::platform::availableWarnPct;
        QTest::newRow("available critical") << "AVAILABLE_CRITICAL_PCT" << kv::platform::availableCriticalPct;
    }
    void thresholdsAreTheProgramsOwn() {
        QFETCH(QString, variable);
        QFETCH(double, constant);
        // The assignment has to stand alone on its line as a plain decimal number. Quotes, blanks
        // around the equals sign or a comment after the value would make the match fail even if
        // the number were right. MultilineOption lets ^ and $ match at every line.
        const QRegularExpression line(QStringLiteral("^%1=([0-9]+(?:\\.[0-9]+)?)$").arg(variable),
                                      QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = line.match(shipped());
        QVERIFY2(m.hasMatch(), qPrintable(variable));
        QCOMPARE(m.captured(1).toDouble(), constant);
        // Exactly one definition, so no later line overrides it.
        QCOMPARE(shipped().count(QRegularExpression(QStringLiteral("^%1=").arg(variable),
                                                    QRegularExpression::MultilineOption)),
                 1);
    }

    // The same /proc texts give the same level in heavy.sh and in the program.
    void levelLikeTheProgram_data() {
        QTest::addColumn<QByteArray>("psi");     // null: no pressure file
        QTest::addColumn<QByteArray>("meminfo"); // null: no meminfo
        QTest::addColumn<int>("expected");       // 0: no level
        // Only the avg10 value of the "some" line varies. The other figures are fixed, and the
        // "full" line stays at zero.
        const auto psi = [](const char* some) {
            return QByteArray("some avg10=") + some +
                   " avg60=1.00 avg300=1.00 total=123\n"
                   "full avg10=0.00 avg60=0.00 avg300=0.00 total=45\n";
        };
        const auto mem = [](qint64 total, qint64 available) {
            return "MemTotal:       " + QByteArray::number(total) +
                   " kB\nMemFree:         100 kB\nMemAvailable:   " + QByteArray::number(available) +
                   " kB\nSwapTotal:          0 kB\n";
        };
        // The levels are 1 for calm, 2 for warning and 4 for critical; there is no 3. Half of the
        // memory is available in these rows, so the stall figure alone decides.
        QTest::newRow("calm") << psi("0.50") << mem(10000, 5000) << 1;
        QTest::newRow("stall just below warning") << psi("9.99") << mem(10000, 5000) << 1;
        QTest::newRow("stall at warning") << psi("10.00") << mem(10000, 5000) << 2;
        QTest::newRow("stall just below critical") << psi("39.99") << mem(10000, 5000) << 2;
        QTest::newRow("stall at critical") << psi("40.00") << mem(10000, 5000) << 4;
        // The two limits work in opposite ways at the border. A stall of exactly 10.00 already
        // warns, while 1000 of 10000 kB, exactly 10%, is still calm and 999 is the first to warn.
        // Likewise 500 gives 2 and 499 gives 4.
        QTest::newRow("available at 10%") << psi("0.00") << mem(10000, 1000) << 1;
        QTest::newRow("available 9.99%") << psi("0.00") << mem(10000, 999) << 2;
        QTest::newRow("available at 5%") << psi("0.00") << mem(10000, 500) << 2;
        QTest::newRow("available 4.99%") << psi("0.00") << mem(10000, 499) << 4;
        // The stall of 12.00 alone would give 2, but 300 of 10000 kB is 3% and gives 4; the higher
        // level counts.
        QTest::newRow("worse of the two") << psi("12.00") << mem(10000, 300) << 4;
        QTest::newRow("full stall is not counted")
            << QByteArray(
                   "some avg10=5.00 avg60=0 avg300=0 total=1\nfull avg10=90.00 avg60=0 avg300=0 total=1\n")
            << mem(10000, 5000) << 1;
        // With one source missing the other decides alone: 600000 of 16000000 kB is 3.75%, below
        // the critical 5%. In the next row the stall of 11.5 gives the warning by itself.
        QTest::newRow("no pressure file") << QByteArray() << mem(16000000, 600000) << 4;
        QTest::newRow("no meminfo") << psi("11.5") << QByteArray() << 2;
        // A total of zero allows no percentage, so the memory part must drop out without a
        // division by zero, and the low stall leaves level 1.
        QTest::newRow("zero total") << psi("0.10") << mem(0, 0) << 1;
        QTest::newRow("nothing to read") << QByteArray() << QByteArray() << 0;
    }
    void levelLikeTheProgram() {
        QFETCH(QByteArray, psi);
        QFETCH(QByteArray, meminfo);
        QFETCH(int, expected);
        kt::TempHome home;
        const QString psiFile = home.file("proc/pressure/memory");
        const QString memFile = home.file("proc/meminfo");
        // A null array leaves the file out altogether, so the script is given a path that does not
        // exist, while the program's side gets an empty optional.
        if (!psi.isNull()) QVERIFY(kt::writeFile(psiFile, psi));
        if (!meminfo.isNull()) QVERIFY(kt::writeFile(memFile, meminfo));

        std::optional<kv::platform::MemInfo> info;
        if (!meminfo.isNull()) info = kv::platform::parseMemInfo(meminfo);
        const std::optional<double> stall =
            psi.isNull() ? std::nullopt : kv::platform::parsePsiSomeAvg10(psi);
        const std::optional<qint64> program =
            kv::platform::pressureLevelFrom(stall, kv::platform::freeMemoryLevel(info));
        // No level at all becomes 0 here, a number that is not one of the levels, so it cannot be
        // confused with calm.
        QCOMPARE(program.value_or(0), qint64(expected));

        const QString script = home.file("heavy.sh");
        // Bash cannot read a Qt resource, so the script is written to a real file first.
        QVERIFY(kt::writeFile(script, shipped().toUtf8()));
        QProcess bash;
        // Sourcing defines the functions without running a job. memory_level gets the two paths as
        // arguments and leaves its answer in LEVEL, which is printed without a line feed so that
        // it can be compared as it is.
        bash.start("/bin/bash", {"-c", "source \"$1\"; memory_level \"$2\" \"$3\"; printf %s \"$LEVEL\"",
                                 "bash", script, psiFile, memFile});
        QVERIFY(bash.waitForFinished(finishMs));
        QCOMPARE(bash.exitCode(), 0);
        // For "nothing to read" the script leaves LEVEL empty where the program returns an empty
        // optional, so the expected 0 is turned into an empty string.
        QCOMPARE(QString::fromUtf8(bash.readAllStandardOutput()),
                 expected ? QString::number(expected) : QString());
    }
};

KELVRIN_TEST(HeavyScriptTest)
KELVRIN_TEST(HeavyPressureTest)
#include "tst_heavy.moc"
