/*
 * Reads the queue's state folder into a QueueView, and separately creates that folder. readQueue
 * lists slots/ and waiting/ under heavyDir and sends each candidate through readEntry: file text,
 * key=value table, QueueEntry, then a check that the process is alive. A failure at any of these
 * steps drops that one entry and the rest are still read. Reading creates nothing;
 * makeQueueFolders does that, working from the descriptor that openQueueFolder returns.
 */
#include "core/queue.h"

#include "core/globals.h"
#include "core/runner.h"
#include "platform/ownfiles.h"
#include "platform/readfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {
namespace {

// An optional sign and decimal digits, nothing else, within the signed 32-bit range.
std::optional<qint32> strictPid(const QString& value) {
    qsizetype i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == QLatin1Char('+') || value[i] == QLatin1Char('-'))) {
        negative = value[i] == QLatin1Char('-');
        ++i;
    }
    if (i == value.size()) return std::nullopt;
    qint64 n = 0;
    for (; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        n = n * 10 + (c.unicode() - '0');
        // Checking after each digit keeps n small enough that the next multiplication cannot
        // overflow, however long the text. 2147483648 itself passes here because it is valid after
        // a minus; the range check below refuses it without one.
        if (n > qint64(2147483648LL)) return std::nullopt;
    }
    if (negative) n = -n;
    if (n > 2147483647LL || n < -2147483648LL) return std::nullopt;
    return static_cast<qint32>(n);
}

// The whole value as a number in the C locale (whatever locale the program runs in).
std::optional<double> strictDouble(const QString& value) {
    const QByteArray bytes = value.toUtf8();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    // from_chars takes a minus but no plus, so the plus is skipped here and "+-" is refused.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-') return std::nullopt;
    }
    double d = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, d);
    if (begin == end || ec != std::errc() || ptr != end) return std::nullopt;
    return d;
}

// An entry whose process has ended is left out of the view, but its file is not removed.
std::optional<QueueEntry> readEntry(const QString& path) {
    const std::optional<QString> text = readStateFile(path);
    if (!text) return std::nullopt;
    std::optional<QueueEntry> entry = queueEntryFromInfoText(*text);
    if (!entry || !isAlive(entry->pid)) return std::nullopt;
    return entry;
}

// Names compare by UTF-16 code unit, whatever the locale, so "10" comes before "9". This order
// becomes the order of the entries in the view; a missing folder gives an empty list.
QStringList sortedNames(const QString& folder) {
    QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::optional<QString> readStateFile(const QString& path) {
    // A symbolic link is not a state file.
    const std::optional<QByteArray> read = platform::readRegularFile(path, stateFileLimit, false);
    if (!read) return std::nullopt;
    const QByteArray& bytes = *read;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    // Decoding puts replacement characters where bytes are invalid and carries on, so the error
    // flag has to be read before the text is used.
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// Only the first '=' splits a line, so "reason=a=b" keeps "a=b" as its value. Blanks are not
// trimmed, and when a key is repeated the last line wins.
QHash<QString, QString> parseKeyValueLines(const QString& text) {
    QHash<QString, QString> table;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        table.insert(line.left(eq), line.mid(eq + 1));
    }
    return table;
}

// name and pid must be present; a missing or unreadable since becomes 0, and a missing reason is
// an empty string.
std::optional<QueueEntry> queueEntryFromInfoText(const QString& infoText) {
    const QHash<QString, QString> table = parseKeyValueLines(infoText);
    const auto name = table.constFind(QStringLiteral("name"));
    if (name == table.constEnd()) return std::nullopt;
    const auto pidValue = table.constFind(QStringLiteral("pid"));
    if (pidValue == table.constEnd()) return std::nullopt;
    const std::optional<qint32> pid = strictPid(*pidValue);
    // 0, 1 and negative numbers are no job's process (and would make kill() probe process groups).
    if (!pid || *pid < 2) return std::nullopt;
    QueueEntry entry;
    entry.name = *name;
    entry.pid = *pid;
    entry.since = strictDouble(table.value(QStringLiteral("since"))).value_or(0);
    entry.reason = table.value(QStringLiteral("reason"));
    return entry;
}

QueueView readQueue() {
    QueueView view;
    const QString slotsDir = heavyDir + QStringLiteral("/slots");
    // A slot is a folder with its data in a file named info, whereas a waiting entry is itself the
    // file.
    for (const QString& name : sortedNames(slotsDir)) {
        if (std::optional<QueueEntry> entry =
                readEntry(slotsDir + QLatin1Char('/') + name + QStringLiteral("/info")))
            view.running.append(*entry);
    }
    const QString waitingDir = heavyDir + QStringLiteral("/waiting");
    for (const QString& name : sortedNames(waitingDir)) {
        if (name.endsWith(QStringLiteral(".tmp"))) // still being written by heavy.sh
            continue;
        if (std::optional<QueueEntry> entry = readEntry(waitingDir + QLatin1Char('/') + name))
            view.waiting.append(*entry);
    }
    return view;
}

platform::UniqueFd openQueueFolder() {
    const QFileInfo folder(heavyDir);
    const QString parent = folder.absolutePath();
    // The result is not checked here because a parent that could not be made shows up as a failed
    // open just below.
    QDir().mkpath(parent);
    // Holding the parent as a descriptor means the folder is made in the directory opened here,
    // even if its path is renamed meanwhile.
    const platform::UniqueFd parentFd(
        ::open(QFile::encodeName(parent).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd.valid()) return {};
    return platform::makeOwnFolderAt(parentFd.get(), QFile::encodeName(folder.fileName()).constData(), 0777);
}

bool makeQueueFolders() {
    const platform::UniqueFd heavy = openQueueFolder();
    if (!heavy.valid()) return false;
    bool made = true;
    // The call stands left of && so that waiting/ is still attempted after slots/ has failed.
    for (const char* level : {"slots", "waiting"})
        made = platform::makeOwnFolderAt(heavy.get(), level, 0777).valid() && made;
    return made;
}

} // namespace kv
