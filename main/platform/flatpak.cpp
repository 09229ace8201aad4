/*
 * Lists the apps deployed in a Flatpak installation by reading its folder tree, and builds the
 * arguments that uninstall one. flatpakApps gathers folder names, drops those isFlatpakAppId
 * refuses, and passes the rest to readApp, which yields an app only when its active deployment
 * checks out. readApp then merges the exported desktop entry with the first readable metainfo
 * file. Ids must be checked before readApp sees them, because it builds paths from them
 * unexamined. The one piece of shared state, the system installation's path, is guarded by a
 * mutex.
 */
#include "platform/flatpak.h"

#include "platform/desktopentry.h"
#include "platform/rawtext.h"
#include "platform/readfile.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <algorithm>

namespace kv::platform {
namespace {

QMutex systemMutex;
QString systemValue = QStringLiteral("/var/lib/flatpak");

constexpr qint64 maxMetainfoBytes = 1024 * 1024;
constexpr qint64 maxMetadataBytes = 64 * 1024;

// Birth time comes first because a folder's modification time moves whenever an entry in it is
// added or removed. Not every file system records birth times, hence the fallback.
std::optional<QDateTime> madeAt(const QString& path) {
    const QFileInfo info(path);
    QDateTime date = info.fileTime(QFileDevice::FileBirthTime);
    if (!date.isValid()) date = info.fileTime(QFileDevice::FileModificationTime);
    if (!date.isValid()) return std::nullopt;
    return date;
}

// A release's time for choosing the newest: its timestamp, else its date; -1 when it has neither.
qint64 releaseTime(const QXmlStreamAttributes& attributes) {
    bool ok = false;
    const qint64 stamp = attributes.value(QLatin1String("timestamp")).toLongLong(&ok);
    // A missing or malformed timestamp fails the conversion, so the date attribute is tried next.
    if (ok) return stamp;
    // Ten characters hold YYYY-MM-DD; a time of day after them is cut off, so such a release
    // counts from the start of its day.
    const QDateTime date =
        QDateTime::fromString(attributes.value(QLatin1String("date")).toString().left(10), Qt::ISODate);
    return date.isValid() ? date.toSecsSinceEpoch() : -1;
}

// The untranslated texts of a metainfo (appdata) file that the list shows and searches.
void readMetainfo(const QByteArray& xml, FlatpakApp& app) {
    QXmlStreamReader reader(xml);
    QStringList path; // the open elements below the root
    // One below the -1 of an undated release, so the first undated one is still taken (-1 > -2)
    // while a later undated one is not (-1 > -1 fails).
    qint64 newest = -2;
    QStringList categories;
    // Malformed XML also ends the loop; whatever was read up to that point stays in app.
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (!path.isEmpty()) path.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement) continue;
        path << reader.name().toString(); // path[0] is the component itself
        const bool translated = reader.attributes().hasAttribute(QLatin1String("xml:lang"));
        // Dropping the root makes component/releases/release read "releases/release", and keeps a
        // top-level "name" apart from "developer/name".
        const QString where = path.mid(1).join(u'/');
        if (where == QLatin1String("releases/release")) {
            const qint64 at = releaseTime(reader.attributes());
            const QString version = reader.attributes().value(QLatin1String("version")).toString();
            if (!version.isEmpty() && at > newest) {
                newest = at;
                app.version = version.trimmed();
            }
            continue;
        }
        // The skipped element stays on path until its own EndElement removes it.
        if (translated) continue;
        if (where == QLatin1String("name") || where == QLatin1String("summary") ||
            where == QLatin1String("developer_name") || where == QLatin1String("developer/name") ||
            where == QLatin1String("categories/category")) {
            // Of the two developer forms, "developer/name" replaces an earlier value, while
            // "developer_name" only fills an empty one, so their order in the file does not
            // matter.
            const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements).simplified();
            path.removeLast(); // readElementText consumed the end of the element
            if (where == QLatin1String("name"))
                app.metainfoName = text;
            else if (where == QLatin1String("summary"))
                app.summary = text;
            else if (where == QLatin1String("categories/category"))
                categories << text;
            else if (app.developer.isEmpty() || where == QLatin1String("developer/name"))
                app.developer = text;
        }
    }
    // Left untouched when the file names none, so that readApp can fall back to the desktop
    // entry's categories.
    if (!categories.isEmpty()) app.categories = categories;
}

// Expects an id that passed isFlatpakAppId. Returns nothing when the folder, its active deployment
// or its metadata fails a check; a missing desktop entry or metainfo file only leaves fields to
// their fallbacks.
std::optional<FlatpakApp> readApp(const QString& installation, const QString& id) {
    FlatpakApp app;
    app.id = id;
    app.deployment = installation + QStringLiteral("/app/") + id;
    const QFileInfo folder(app.deployment);
    // isDir follows links, so a link to a folder needs the second test.
    if (!folder.isDir() || folder.isSymLink()) return std::nullopt;
    // current -> <arch>/<branch>, whose active -> the deployed commit: both must stay inside.
    const QString inside = folder.canonicalFilePath() + u'/';
    // Resolves both links in one go; a dangling one gives an empty path, which fails the prefix
    // test below.
    const QString active = QFileInfo(app.deployment + QStringLiteral("/current/active")).canonicalFilePath();
    // The trailing slash keeps /app/org.a from matching /app/org.ab. A folder that does not
    // resolve would leave inside as just "/", a prefix of every absolute path, hence the size
    // test.
    if (inside.size() <= 1 || !active.startsWith(inside)) return std::nullopt;
    const std::optional<QByteArray> metadata =
        readRegularFile(active + QStringLiteral("/metadata"), maxMetadataBytes, false);
    if (!metadata) return std::nullopt;
    const DesktopKeys application = parseKeyFileGroup(*metadata, QStringLiteral("Application"));
    if (application.value(QStringLiteral("name")) != id) return std::nullopt;

    const QString exported = active + QStringLiteral("/export/share");
    const DesktopKeys entry =
        readDesktopEntry(exported + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"), false)
            .value_or(DesktopKeys());
    // The first file that can be read wins; the later ones are not consulted even if it lacks some
    // fields.
    for (const QString& metainfo :
         {QStringLiteral("/files/share/metainfo/") + id + QStringLiteral(".metainfo.xml"),
          QStringLiteral("/files/share/metainfo/") + id + QStringLiteral(".appdata.xml"),
          QStringLiteral("/files/share/appdata/") + id + QStringLiteral(".appdata.xml")})
        if (const std::optional<QByteArray> xml =
                readRegularFile(active + metainfo, maxMetainfoBytes, false)) {
            readMetainfo(*xml, app);
            break;
        }
    app.name = entry.value(QStringLiteral("Name"));
    if (app.name.isEmpty()) app.name = app.metainfoName;
    if (app.name.isEmpty()) app.name = id;
    if (app.summary.isEmpty()) app.summary = entry.value(QStringLiteral("Comment"));
    app.genericName = entry.value(QStringLiteral("GenericName"));
    if (app.categories.isEmpty()) app.categories = desktopList(entry.value(QStringLiteral("Categories")));
    const QStringList icons = hicolorIconFiles(exported, entry.value(QStringLiteral("Icon")));
    if (!icons.isEmpty()) app.iconFile = icons.first();
    // The app's folder outlasts single deployments, whereas active is already resolved to the
    // deployed commit's folder, so the two times can differ.
    app.added = madeAt(app.deployment);
    app.updated = madeAt(active);
    return app;
}

} // namespace

QString userFlatpakInstallation(const QString& home) {
    return home + QStringLiteral("/.local/share/flatpak");
}

QString systemFlatpakInstallation() {
    QMutexLocker lock(&systemMutex);
    return systemValue;
}

void setSystemFlatpakInstallation(const QString& dir) {
    QMutexLocker lock(&systemMutex);
    systemValue = dir;
}

QString flatpakDataFolder(const QString& home, const QString& id) {
    return home + QStringLiteral("/.var/app/") + id;
}

// split keeps empty parts, so "..", a leading or trailing dot and a doubled dot all fail as empty
// elements. "org.example.App-2" passes; "org.2app" fails because an element starts with a digit.
// Comparing code units rather than asking for letters keeps non-ASCII letters out.
bool isFlatpakAppId(const QString& id) {
    const QStringList elements = id.split(u'.');
    if (elements.size() < 2) return false;
    for (const QString& element : elements) {
        if (element.isEmpty()) return false;
        const char16_t first = element[0].unicode();
        if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
        for (const QChar c : element) {
            const char16_t u = c.unicode();
            if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-'))
                return false;
        }
    }
    return true;
}

QList<FlatpakApp> flatpakApps(const QString& installation) {
    QStringList ids =
        QDir(installation + QStringLiteral("/app"))
            .entryList(QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    // The listing is unsorted, so this sort alone gives the result its stable order.
    std::sort(ids.begin(), ids.end(), codePointLess);
    QList<FlatpakApp> apps;
    for (const QString& id : std::as_const(ids))
        if (isFlatpakAppId(id))
            if (std::optional<FlatpakApp> app = readApp(installation, id)) apps.append(std::move(*app));
    return apps;
}

QString flatpakProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("flatpak"));
}

// An empty list means the id was refused; callers have to check for it before running the program.
QStringList flatpakUninstallArguments(const QString& id, bool systemWide) {
    if (!isFlatpakAppId(id)) return {};
    return {QStringLiteral("uninstall"), QStringLiteral("--noninteractive"),
            systemWide ? QStringLiteral("--system") : QStringLiteral("--user"), id};
}

} // namespace kv::platform
