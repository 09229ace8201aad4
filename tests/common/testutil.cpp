/*
 * Gives the tests their surroundings: temporary homes, odd files, and processes that hold a lock,
 * stay unreaped or run as another user. A TempHome moves the process-wide paths into its own
 * folder and moves them back when it ends. LockHolder and Zombie tie a child process to the life
 * of an object, so the constructor waits, for at most about five seconds a step, until the wanted
 * state can be seen, and the destructor ends it. Plain file helpers report failure by returning
 * false and leave the verdict to the test.
 */
#include "testutil.h"

#include "core/globals.h"
#include "platform/userdefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kt {

QString fixture(const QString& relative) {
    // The macro has to expand to a string literal: it is joined to "/" at compile time.
    return QStringLiteral(KELVRIN_FIXTURES "/") + relative;
}

QString buildDir() {
    return QStringLiteral(KELVRIN_BUILD_DIR);
}

QString screenshotDir() {
    const QString dir = QStringLiteral(KELVRIN_SOURCE_DIR "/build/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// Only the last kind reads linked. There the target is written first, so for path "a/b" the data
// lies in "a/b.linked" and "a/b" links to it. An unknown kind still makes the parent folders
// before it returns false.
bool makeHostileEntry(const QString& path, const QString& kind, const QByteArray& linked) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (kind == QLatin1String("fifo")) return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == QLatin1String("link to /dev/zero")) return QFile::link(QStringLiteral("/dev/zero"), path);
    if (kind == QLatin1String("folder")) return QDir().mkpath(path);
    if (kind == QLatin1String("link to a regular file"))
        return writeFile(path + QStringLiteral(".linked"), linked) &&
               QFile::link(path + QStringLiteral(".linked"), path);
    return false;
}

LockHolder::LockHolder(const QString& path)
    : dir_(std::make_unique<QTemporaryDir>()), process_(std::make_unique<QProcess>()) {
    const QString ready = dir_->filePath(QStringLiteral("ready"));
    // A session of its own, so the sleep that inherits the locked descriptor goes with flock.
    process_->setChildProcessModifier([] { ::setsid(); });
    // flock starts the shell only once it has the lock, so the file the shell touches proves that
    // the lock is held. "$0" is the argument after the script, here the path of that file. exec
    // puts sleep in the shell's place, and the lock then ends by itself after 120 seconds.
    process_->start(QStringLiteral("/usr/bin/flock"),
                    {QStringLiteral("-x"), path, QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                     QStringLiteral("touch \"$0\"; exec sleep 120"), ready});
    if (!process_->waitForStarted(5000)) return;
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(ready) && waited.elapsed() < 5000)
        QThread::msleep(10);
    holding_ = QFile::exists(ready);
}

LockHolder::~LockHolder() {
    release();
}

void LockHolder::release() {
    // processId() is 0 when nothing runs, so a second call, or the destructor after release(),
    // sends no signal. The child leads its own session and group, so the negative id reaches the
    // whole group; waitForFinished then reaps the child.
    if (process_->processId() > 0) {
        ::kill(-static_cast<pid_t>(process_->processId()), SIGKILL); // flock and the sleep
        process_->waitForFinished(5000);
    }
    holding_ = false;
}

Zombie::Zombie() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
    // otherwise run or be written twice.
    if (child == 0) ::_exit(0);
    if (child < 0) return;
    // Ended once its stat says so; the name may hold ")", the state follows the last one.
    QElapsedTimer waited;
    waited.start();
    // When five seconds pass without state Z, the child is killed and reaped below, and pid_ stays
    // 0.
    while (waited.elapsed() < 5000) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray text = stat.readAll();
            // Skipping ") " makes the state, field 3 of the line, fields[0], so field n is at n -
            // 3 and the start time, field 22, at 19. For "7 (a) b) Z 1 ..." the last ")" is the
            // one before Z.
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 19 && fields[0] == "Z") {
                pid_ = child;
                start_ = fields[19];
                return;
            }
        }
        QThread::msleep(5);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

Zombie::~Zombie() {
    // pid_ is set only for a child left unreaped, so waitpid is called once for each child.
    if (pid_ > 0) ::waitpid(static_cast<pid_t>(pid_), nullptr, 0);
}

bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(data) == data.size();
}

bool makeSizedFile(const QString& path, qint64 bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray p = QFile::encodeName(path);
    int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    // posix_fallocate returns the error number itself and refuses a length of 0, so for 0 bytes
    // the file is just left empty.
    int rc = bytes > 0 ? ::posix_fallocate(fd, 0, bytes) : 0;
    ::close(fd);
    return rc == 0;
}

// Sets the access time to the same value and drops the fraction: 12.9 becomes 12. A link is
// changed itself, not its target.
bool setMtime(const QString& path, double secondsSince1970) {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(secondsSince1970);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

void startHelper(QProcess& process, const QString& name, const QProcessEnvironment& env, bool asNobody) {
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    // Values in env win over those inherited under the same name.
    all.insert(env);
    process.setProcessEnvironment(all);
    // The modifier runs in the child before the program is loaded. If a step fails, the child
    // exits with 126 and the helper never starts.
    if (asNobody)
        process.setChildProcessModifier([] {
            // Groups first: once the user is nobody the process may no longer change them.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyId) != 0 || ::setuid(nobodyId) != 0)
                ::_exit(126);
        });
    // Does not wait for the end; that is up to the caller. main takes the helper path only with
    // exactly these two arguments.
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--helper"), name});
}

bool chownTree(const QString& path, unsigned uid, unsigned gid) {
    if (::lchown(QFile::encodeName(path).constData(), uid, gid) != 0) return false;
    // isDir() follows links, so the link test comes first; without it the walk would leave the
    // tree.
    if (QFileInfo(path).isSymLink() || !QFileInfo(path).isDir()) return true;
    for (const QString& name :
         QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!chownTree(path + QLatin1Char('/') + name, uid, gid)) return false;
    return true;
}

void useLanguage(const QString& code) {
    kv::defaults::setString(QStringLiteral("appLang"), code);
}

void removeTreeAt(int parent, const char* name) {
    // Opening fails for a link or a plain file, and those go to the unlinkat without AT_REMOVEDIR.
    // Every level works with one name relative to an open folder, so the full path never has to
    // fit into a call.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* d = ::fdopendir(fd)) {
            // The names are collected before anything is removed, since changing a folder while
            // readdir walks it can upset the listing. After fdopendir the descriptor belongs to d,
            // and closedir closes it.
            QList<QByteArray> names;
            while (const dirent* e = ::readdir(d)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.append(e->d_name);
            }
            for (const QByteArray& child : names)
                removeTreeAt(::dirfd(d), child.constData());
            ::closedir(d);
        } else {
            ::close(fd);
        }
        ::unlinkat(parent, name, AT_REMOVEDIR);
    } else {
        ::unlinkat(parent, name, 0);
    }
}

void removeTree(const QString& path) {
    if (!path.isEmpty()) removeTreeAt(AT_FDCWD, QFile::encodeName(path).constData());
}

TempHome::TempHome() : dir_(QDir::tempPath() + "/kelvrin-home-XXXXXX") {
    // Saved before the switch, as the destructor goes back to it. Homes that overlap must
    // therefore end in the reverse order of their making.
    oldHome_ = kv::home;
    kv::initProcessValues(dir_.path(), /*detectTools=*/false);
}

TempHome::~TempHome() {
    // The paths move back before the folder goes, so they do not point into a removed home.
    if (!oldHome_.isEmpty()) kv::initProcessValues(oldHome_, false);
    // QTemporaryDir passes over names that are not text; tests make such names on purpose.
    removeTree(dir_.path());
}

QStringList trashListed(const QString& homePath, const QString& under, const QString& dataHome) {
    const QString trashList = QStandardPaths::findExecutable(QStringLiteral("trash-list"));
    if (trashList.isEmpty()) return {QStringLiteral("(no trash-list)")};
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), homePath);
    env.insert(QStringLiteral("XDG_DATA_HOME"),
               dataHome.isEmpty() ? homePath + QStringLiteral("/.local/share") : dataHome);
    p.setProcessEnvironment(env);
    p.start(trashList, {});
    if (!p.waitForFinished(30000)) return {};
    const QString place = under.isEmpty() ? homePath : under;
    QStringList paths;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        if (line.contains(place)) paths.append(line.mid(20)); // after "yyyy-MM-dd HH:mm:ss "
    paths.sort();
    return paths;
}

bool haveTrashList() {
    return !QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty();
}

} // namespace kt
