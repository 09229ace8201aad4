#pragma once
// Small helpers shared by the tests: temporary homes, files with real blocks, fixture paths.
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace kt {
// The folder of checked-in fixtures (tests/fixtures).
QString fixture(const QString& relative);
// The build folder, where build/kelvrin lives.
QString buildDir();
// build/screenshots/ of the source tree, made when missing: where widget tests leave their pictures.
QString screenshotDir();
// Writes text to path, creating the parent folders; returns false on failure.
bool writeFile(const QString& path, const QByteArray& data);
// Makes a file of the given size with real blocks (fallocate), so du sees the size.
bool makeSizedFile(const QString& path, qint64 bytes);
// Sets a file's modification time to the given seconds since 1970.
bool setMtime(const QString& path, double secondsSince1970);

// Puts what a careless user or a hostile program might leave at path in place of a file:
// "fifo", "link to /dev/zero", "folder", or "link to a regular file" (path + ".linked", holding
// linked: content the reader would take if it followed the link). False when it cannot (or for
// another kind).
bool makeHostileEntry(const QString& path, const QString& kind, const QByteArray& linked = {});

// Another process holding an exclusive flock on path (a child of flock(1) in a session of its
// own) until this object goes; holding() tells whether it took the lock.
class LockHolder {
public:
    explicit LockHolder(const QString& path);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool holding() const { return holding_; }
    void release();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> process_;
    bool holding_ = false;
};

// A child of this process that ends at once and is not reaped while this object lives: a
// zombie, as a process whose parent never waits for it stays. pid() is 0 when it could not be made.
class Zombie {
public:
    Zombie();
    ~Zombie();
    Zombie(const Zombie&) = delete;
    Zombie& operator=(const Zombie&) = delete;
    qint64 pid() const { return pid_; }
    // Its start time in clock ticks since boot (field 22 of /proc/PID/stat).
    QByteArray startTime() const { return start_; }

private:
    qint64 pid_ = 0;
    QByteArray start_;
};

// The unprivileged user (nobody) that cases needing an ordinary user's view run as, when the
// tests run as root.
inline constexpr unsigned nobodyId = 65534;
// Starts this executable as the helper name (KELVRIN_TEST_HELPER) with env added to the
// environment; asNobody: the child becomes user and group nobody before the helper runs (the
// tests must run as root). Give nobody access to what it needs first (chownTree).
void startHelper(QProcess& process, const QString& name, const QProcessEnvironment& env = {},
                 bool asNobody = false);
// Hands path and everything below it to uid:gid; false on the first failure.
bool chownTree(const QString& path, unsigned uid, unsigned gid);

// Removes a tree by its bytes, also names that are not text (which QDir cannot name) and paths
// longer than the system takes in one call; name is relative to the folder parent (or AT_FDCWD).
// Links are removed, never followed.
void removeTreeAt(int parent, const char* name);
void removeTree(const QString& path);

// Sets the interface language in the current home's settings ("ko", "en", "de", ...).
void useLanguage(const QString& code);

// A temporary home for one test: the process-wide paths point into it while it lives.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    QString path() const { return dir_.path(); }
    QString file(const QString& relative) const { return dir_.path() + "/" + relative; }
    bool isValid() const { return dir_.isValid(); }

private:
    QTemporaryDir dir_;
    QString oldHome_;
};
// What trash-list (trash-cli, an independent reader of the freedesktop Trash) lists: the
// original paths that lie under `under` (the home itself when empty), sorted. It runs with HOME
// at homePath and its data folder at dataHome (homePath/.local/share when empty); without
// trash-list the list is {"(no trash-list)"}, and when it does not finish it is empty.
QStringList trashListed(const QString& homePath, const QString& under = {}, const QString& dataHome = {});
bool haveTrashList();

// A test class whose every test function runs in a fresh home with the English interface.
class EnglishHomeTest : public QObject {
    Q_OBJECT
protected:
    std::unique_ptr<TempHome> home;
protected slots:
    void init() {
        home = std::make_unique<TempHome>();
        useLanguage(QStringLiteral("en"));
    }
    void cleanup() { home.reset(); }
};

} // namespace kt
