#pragma once
// Fixture app bundles for the uninstaller's tests: a folder with Contents/Info.plist written in
// XML or binary form by libplist, and a running copy of a real program inside a bundle.
#include "platform/flatpak.h"
#include "plistbytes.h"
#include "testutil.h"
#include "uninstaller/appscan.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>

namespace ut {

enum class Format { xml, binary };

// Strings become plist strings, integers plist integers (a value that is not a string).
inline bool writeInfoPlist(const QString& bundle, const QVariantMap& values, Format format) {
    plist_t dict = plist_new_dict();
    for (auto it = values.begin(); it != values.end(); ++it) {
        plist_t node = it->typeId() == QMetaType::QString
                           ? plist_new_string(it->toString().toUtf8().constData())
                           : plist_new_uint(it->toULongLong());
        plist_dict_set_item(dict, it.key().toUtf8().constData(), node);
    }
    const QByteArray bytes = kt::libplistBytes(dict, format == Format::binary);
    return !bytes.isEmpty() && kt::writeFile(bundle + "/Contents/Info.plist", bytes);
}

inline bool makeBundle(const QString& bundle, const QString& bid, const QVariantMap& more = {},
                       Format format = Format::xml) {
    QVariantMap values = more;
    if (!bid.isNull()) values.insert("CFBundleIdentifier", bid);
    return QDir().mkpath(bundle + "/Contents/MacOS") && writeInfoPlist(bundle, values, format);
}

// Starts a copy of program placed at bundle/Contents/MacOS/<name> with the arguments; the copy's
// executable lies in the bundle, as an app's does.
inline bool startInBundle(QProcess& process, const QString& bundle, const QString& program,
                          const QStringList& arguments) {
    const QString exe = bundle + "/Contents/MacOS/" + QFileInfo(bundle).completeBaseName();
    QDir().mkpath(bundle + "/Contents/MacOS");
    if (!QFile::exists(exe) && !QFile::copy(program, exe)) return false;
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    process.start(exe, arguments);
    return process.waitForStarted(5000);
}

// A fresh English home whose system Applications folder is home/SysApps and whose system
// Flatpak installation is home/SysFlatpak (so the machine's own apps never join a scan).
class AppsHomeTest : public kt::EnglishHomeTest {
    Q_OBJECT
protected:
    QString sys() const { return home->file("SysApps"); }
    QString user() const { return home->file("Applications"); }
    QString lib(const QString& rel) const { return home->file("Library/" + rel); }
protected slots:
    void init() {
        kt::EnglishHomeTest::init();
        QDir().mkpath(sys());
        kv::setSystemApplicationsDir(sys());
        kv::platform::setSystemFlatpakInstallation(home->file("SysFlatpak"));
    }
    void cleanup() {
        kv::setSystemApplicationsDir(QStringLiteral("/Applications"));
        kv::platform::setSystemFlatpakInstallation(QStringLiteral("/var/lib/flatpak"));
        kt::EnglishHomeTest::cleanup();
    }
};

} // namespace ut
