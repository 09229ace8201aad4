// A desktop entry as the app index reads it: the input is the one entry of the data folders, once
// as an installed app's and once as a Flatpak export's, and the index is built from them afresh for
// every input (the folder the programs are looked up under alternates between two like ones, which
// the index counts as a change).
#include "fuzzsupport.h"

#include "platform/apps.h"

#include <QFile>

namespace {

QString entryFiles[2];
QString roots[2];

void makeProgram(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    kf::check(file.open(QIODevice::WriteOnly), "a program file");
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const QString home = kf::temporaryHome();
    entryFiles[0] = home + QStringLiteral("/.local/share/applications/fuzz.desktop");
    entryFiles[1] = home + QStringLiteral("/.local/share/flatpak/exports/share/applications/flat.desktop");
    for (const QString& file : entryFiles)
        QDir().mkpath(QFileInfo(file).path());
    qputenv("PATH", "/usr/bin:/opt/tools/bin");
    for (int i = 0; i < 2; ++i) {
        roots[i] = home + QStringLiteral("/root%1").arg(i);
        for (const char* program :
             {"/usr/bin/fuzzapp", "/usr/bin/python3", "/opt/App/bin/app", "/opt/tools/bin/tool"})
            makeProgram(roots[i] + QLatin1String(program));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int turn = 0;
    for (const QString& name : entryFiles) {
        QFile file(name);
        kf::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the entry written");
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    kv::platform::setAppsRoot(roots[turn ^= 1]);
    const auto look = [](const std::optional<kv::platform::DesktopApp>& app) {
        if (!app) return;
        kf::check((app->id == QLatin1String("fuzz") || app->id == QLatin1String("flat")) &&
                      !app->name.isEmpty() && !app->folder.isEmpty(),
                  "an app of the entry, with a name and a folder");
        kv::platform::iconFile(*app, 48);
    };
    for (const char* exe : {"/usr/bin/fuzzapp", "/opt/App/bin/app", "/opt/tools/bin/tool", "/app/bin/tool",
                            "/snap/fuzz/current/bin/fuzz"})
        look(kv::platform::appForExecutable(QLatin1String(exe)));
    look(kv::platform::appAtFolder(QStringLiteral("/opt/App")));
    return 0;
}
