/*
 * Key file text is cut into lines, one group's pairs go into a hash, and each stored value has its
 * escapes undone on the way in. The other functions interpret single values: an Exec line becomes
 * words and a program, a list is split, and an icon name becomes the files that exist for it. An
 * Exec value thus passes two layers, the general escapes in parseKeyFileGroup and then the quoting
 * in execWordsOf, so it must be handed over just as the hash holds it.
 */
#include "platform/desktopentry.h"

#include "platform/readfile.h"

#include <QDir>
#include <QFileInfo>

namespace kv::platform {
namespace {

// Works in one pass from left to right, so a doubled backslash followed by n gives a backslash and
// an n, not a line break. An unknown escape loses its backslash; a lone backslash at the very end
// is kept.
QString unescaped(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        out += next == u's'   ? QChar(u' ')
               : next == u'n' ? QChar(u'\n')
               : next == u't' ? QChar(u'\t')
               : next == u'r' ? QChar(u'\r')
                              : next;
    }
    return out;
}

// The words of an Exec value: blanks separate them, double quotes group them, and inside quotes
// a backslash keeps the next character.
QStringList execWordsOf(const QString& exec) {
    QStringList words;
    QString word;
    // Tracked apart from word, so that an empty pair of quotes still yields an empty argument.
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'"')
                quoted = false;
            else
                word += c == u'\\' && i + 1 < exec.size() ? exec[++i] : c;
        } else if (c == u' ' || c == u'\t') {
            if (inWord) words << word;
            word.clear();
            inWord = false;
        } else {
            inWord = true;
            // A quote only switches the mode within the current word: a"b c"d is the one word ab
            // cd.
            if (c == u'"')
                quoted = true;
            else
                word += c;
        }
    }
    if (inWord) words << word;
    return words;
}

} // namespace

DesktopKeys parseDesktopEntry(const QByteArray& text) {
    return parseKeyFileGroup(text, QStringLiteral("Desktop Entry"));
}

DesktopKeys parseKeyFileGroup(const QByteArray& text, const QString& group) {
    DesktopKeys keys;
    const QString header = u'[' + group + u']';
    bool inGroup = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            // Only the first such group: actions and other groups have keys of their own.
            if (inGroup) break;
            inGroup = line == header;
            continue;
        }
        // The first = splits the line, so a value such as env A=b prog keeps its own.
        const qsizetype eq = line.indexOf(u'=');
        if (!inGroup || eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        // Trimming comes before unescaping, so a blank written as \s at either end of the value
        // survives.
        if (!keys.contains(key)) keys.insert(key, unescaped(line.mid(eq + 1).trimmed()));
    }
    return keys;
}

std::optional<DesktopKeys> readDesktopEntry(const QString& path, bool followLinks) {
    const std::optional<QByteArray> text = readRegularFile(path, maxDesktopEntryBytes, followLinks);
    if (!text) return std::nullopt;
    // A readable file without the group gives an empty hash, not an absent one.
    return parseDesktopEntry(*text);
}

QStringList execCommand(const QString& exec) {
    QStringList words;
    for (const QString& w : execWordsOf(exec)) {
        if (w.size() == 2 && w[0] == u'%') continue; // %f %U %i %c %k ...
        const bool env = w == QLatin1String("env") || w.endsWith(QLatin1String("/env"));
        const bool assignment = w.contains(u'=') && !w.startsWith(u'/'); // VAR=value
        // Skipped only ahead of the program: env LANG=C /opt/a=b/run %U --x=1 gives /opt/a=b/run
        // and --x=1.
        if (words.isEmpty() && (env || assignment)) continue;
        words << w;
    }
    return words;
}

QString execProgram(const QString& exec) {
    const QStringList words = execCommand(exec);
    return words.isEmpty() ? QString() : words.first();
}

QStringList desktopList(const QString& value) {
    return value.split(u';', Qt::SkipEmptyParts);
}

bool isIconName(const QString& icon) {
    return !icon.isEmpty() && !icon.contains(u'/') && !icon.startsWith(u'.');
}

QStringList hicolorIconFiles(const QString& base, const QString& name) {
    if (!isIconName(name)) return {};
    static const QStringList preferred{QStringLiteral("64x64"), QStringLiteral("128x128"),
                                       QStringLiteral("96x96"), QStringLiteral("256x256"),
                                       QStringLiteral("48x48"), QStringLiteral("512x512")};
    const QString theme = base + QStringLiteral("/icons/hicolor");
    // These folders need not exist; the file test at the end drops what is missing.
    QStringList sizes = preferred;
    const QStringList present = QDir(theme).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& size : present)
        if (!sizes.contains(size) && size != QLatin1String("scalable")) sizes << size;
    sizes << QStringLiteral("scalable");
    QStringList folders;
    for (const QString& size : std::as_const(sizes))
        folders << theme + u'/' + size + QStringLiteral("/apps");
    folders << base + QStringLiteral("/pixmaps");
    QStringList files;
    for (const QString& folder : std::as_const(folders))
        for (const char* ext : {".png", ".svg", ".svgz", ".xpm"}) {
            const QFileInfo file(folder + u'/' + name + QLatin1String(ext));
            // isFile follows links, so a link to an image needs the second test to be left out.
            if (file.isFile() && !file.isSymLink()) files << file.filePath();
        }
    return files;
}

} // namespace kv::platform
