#include "core/globals.h"

#include "core/runner.h"
#include "core/text/text.h"
#include "platform/trash.h"
#include "platform/userdefaults.h"

#include <QFileInfo>
#include <QProcess>

namespace kv {

void initProcessValues(const QString& homeDir, bool detectTools) {
    home = homeDir;
    supportDir = home + QStringLiteral("/Library/Application Support/Sarvetta");
    heavyDir = supportDir + QStringLiteral("/heavy");
    logPath = home + QStringLiteral("/Library/Logs/Sarvetta.log");
    defaults::setFilePath(home + QStringLiteral("/.config/Kelvrin/Kelvrin.conf"));
    defaults::setReporter([](const QString& message) { log(message); });
    platform::setTrashHome(home);
    platform::setTrashRecordFile(supportDir + QStringLiteral("/trash-folders"));
    launchedAt = QDateTime::currentDateTime();
    hasSimctl = detectTools ? detectSimctl() : false;
    appName = L(QStringLiteral("켈브린"), QStringLiteral("Kelvrin"));
}

bool detectSimctl() {
    // The simulator tool comes with Xcode; without xcode-select there is none to look for.
    const QFileInfo selector(QStringLiteral("/usr/bin/xcode-select"));
    if (!selector.isFile() || !selector.isExecutable())
        return false;
    QProcess selectorRun;
    selectorRun.setProcessChannelMode(QProcess::SeparateChannels);
    selectorRun.start(selector.filePath(), {QStringLiteral("-p")});
    if (!selectorRun.waitForStarted(-1))
        return false;
    selectorRun.waitForFinished(-1);
    if (selectorRun.exitStatus() != QProcess::NormalExit || selectorRun.exitCode() != 0)
        return false;
    const QString developer = QString::fromUtf8(selectorRun.readAllStandardOutput()).trimmed();
    if (developer.isEmpty())
        return false;
    if (QFileInfo::exists(developer + QStringLiteral("/usr/bin/simctl")))
        return true;
    return QFileInfo::exists(QStringLiteral("/Applications/Xcode.app/Contents/Developer/usr/bin/simctl"));
}

} // namespace kv
