/*
 * Installs, recognises, compares and removes the heavy.sh script in the user's ~/.local/bin. The
 * source is the copy in the program's resources, or an override set by tests. Installing and
 * uninstalling both check first that whatever sits at the target is our own script, and return
 * foreignFile without touching it if not. Failures are logged with their reason, while callers get
 * only the result.
 */
#include "buildqueue/buildqueue.h"

#include "core/globals.h"
#include "core/runner.h"
#include "platform/ownfiles.h"
#include "platform/readfile.h"
#include "platform/trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::BuildQueue {
namespace {

const QString bundledScript = QStringLiteral(":/heavy.sh");

// Guards resourceOverride, which a test may set while another thread asks for the path.
QMutex resourceMutex;
QString resourceOverride; // empty: the bundled copy

// Whether anything is at path, a dangling link included: what is in the way is never replaced.
bool entryExists(const QString& path) {
    // lstat does not follow links, so a link counts as an entry even when its target is gone.
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// A copy of the script: the one shipped inside the program (a Qt resource), or a file on disk,
// read as a regular file only, so a FIFO or a link to /dev/zero in its place neither holds the
// Settings page nor fills the memory. The script is some kilobytes.
std::optional<QByteArray> readBytes(const QString& path) {
    // A leading colon marks a Qt resource path, which only QFile can open; other paths go through
    // the regular-file reader with a limit of 1 MiB.
    if (!path.startsWith(QLatin1Char(':'))) return platform::readRegularFile(path, 1024 * 1024);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) return std::nullopt;
    return data;
}

QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// Writes data to a new file beside target and renames it over target, so whoever runs the old
// copy keeps reading it and the folder never lacks a working heavy.sh. Empty on success, else
// the reason.
QString replaceAtomically(const QString& target, const QByteArray& data) {
    const QFileInfo info(target);
    const platform::UniqueFd folder(
        ::open(QFile::encodeName(info.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return errnoText(errno);
    // The name is resolved against the open folder, so the new file and the rename stay in that
    // same folder even if its path changes meanwhile. Mode 0755 makes the script executable.
    const int err = platform::replaceFileAt(folder.get(), QFile::encodeName(info.fileName()), data, 0755);
    return err == 0 ? QString() : errnoText(err);
}

} // namespace

QString binDir() {
    return kv::home + QStringLiteral("/.local/bin");
}

QString scriptPath() {
    return binDir() + QStringLiteral("/heavy.sh");
}

QString displayPath() {
    return QStringLiteral("~/.local/bin/heavy.sh");
}

const QList<QPair<QString, QString>>& tools() {
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("Claude Code"), QStringLiteral("CLAUDE.md")},
        {QStringLiteral("Cursor"), QStringLiteral(".cursorrules")},
        {QStringLiteral("Codex"), QStringLiteral("AGENTS.md")},
    };
    return list;
}

std::optional<QString> resourceScriptPath() {
    QString path;
    {
        QMutexLocker lock(&resourceMutex);
        // Only the choice is made under the lock; the copied path is then checked without holding
        // it.
        path = resourceOverride.isEmpty() ? bundledScript : resourceOverride;
    }
    if (!QFileInfo(path).isFile()) return std::nullopt;
    return path;
}

void setResourcePathForTest(const QString& path) {
    QMutexLocker lock(&resourceMutex);
    resourceOverride = path;
}

// Tells our script by its content, not its name. A file that cannot be read or is not valid UTF-8
// counts as foreign, so it is left alone.
bool isOurs(const QString& path) {
    const std::optional<QByteArray> bytes = readBytes(path);
    if (!bytes) return false;
    // Stateless makes a character cut off at the end an error. ConvertInitialBom keeps a leading
    // byte order mark in the text, so such a file fails the test for the first line.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // Decoding has to happen before hasError is asked, as the error is only known afterwards.
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError()) return false;
    return text.startsWith(QStringLiteral("#!/bin/bash")) && text.contains(QStringLiteral("heavy.sh —")) &&
           text.contains(QStringLiteral("Kelvrin"));
}

bool isInstalled() {
    const QString path = scriptPath();
    return QFileInfo::exists(path) && isOurs(path);
}

// Says true only when both copies could be read and their bytes differ. A missing or foreign file,
// or a missing resource, gives false, so no update is offered for something install would refuse
// or could not do.
bool isOutdated() {
    const QString path = scriptPath();
    const std::optional<QString> resource = resourceScriptPath();
    if (!QFileInfo::exists(path) || !isOurs(path) || !resource) return false;
    const std::optional<QByteArray> installed = readBytes(path);
    const std::optional<QByteArray> bundled = readBytes(*resource);
    if (!installed || !bundled) return false;
    return *installed != *bundled;
}

Result install() {
    const std::optional<QString> resource = resourceScriptPath();
    if (!resource) {
        kv::log(QStringLiteral("build queue: heavy.sh not in bundle"));
        return Result::failed;
    }
    const QString target = scriptPath();
    // Asking entryExists instead of QFileInfo matters for a dangling link: it cannot be read, so
    // it is reported as foreign and not replaced.
    if (entryExists(target) && !isOurs(target)) return Result::foreignFile;
    const auto failed = [](const QString& why) {
        kv::log(QStringLiteral("build queue: install failed ") + why);
        return Result::failed;
    };
    // mkpath also succeeds when the folder is already there, so a repeated install passes this
    // step.
    if (!QDir().mkpath(binDir())) return failed(QStringLiteral("cannot create ") + binDir());
    QFile source(*resource);
    if (!source.open(QIODevice::ReadOnly)) return failed(source.errorString());
    // The whole source is read and checked before the target is touched, so a failed read leaves
    // the installed copy as it was.
    const QByteArray data = source.readAll();
    if (source.error() != QFileDevice::NoError) return failed(source.errorString());
    const QString why = replaceAtomically(target, data);
    if (!why.isEmpty()) return failed(why);
    kv::log(QStringLiteral("build queue: installed ") + target);
    return Result::ok;
}

Result uninstall() {
    const QString target = scriptPath();
    // Nothing at the path already is the wanted end state, so a second uninstall succeeds too.
    if (!entryExists(target)) return Result::ok;
    if (!isOurs(target)) return Result::foreignFile;
    // The script goes to the Trash instead of being deleted, so the user can still get it back.
    const platform::TrashOutcome moved = platform::moveToTrash(target);
    if (!moved.ok()) {
        kv::log(QStringLiteral("build queue: trash failed ") + moved.reason);
        return Result::failed;
    }
    kv::log(QStringLiteral("build queue: moved to Trash ") + target);
    return Result::ok;
}

QString rulesText() {
    // The rules use the "~" form, so the text holds no user's home folder and can be shared with a
    // project.
    const QString path = displayPath();
    const QStringList lines = {
        QStringLiteral("## Heavy builds go through the build queue"),
        QStringLiteral("Run every heavy command (xcodebuild, xctest, swift build/test, gradle or ./gradlew, "
                       "npm/pnpm run build, cargo build, docker build) through the queue so only one runs "
                       "at a time:"),
        QStringLiteral("    ") + path + QStringLiteral(" run <short-name> -- <command...>"),
        QStringLiteral("Example: ") + path + QStringLiteral(" run ios-build -- xcodebuild -scheme App build"),
        QStringLiteral("See what is running or waiting: ") + path + QStringLiteral(" status"),
        QStringLiteral("If that file does not exist, run the command directly."),
    };
    return lines.join(QLatin1Char('\n'));
}

} // namespace kv::BuildQueue
