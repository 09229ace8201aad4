/*
 * Derives the process-wide paths from one home folder, hands them to the preferences, log and
 * trash code, and looks for the simulator tool. Only initProcessValues assigns the shared values
 * here; the detect functions just return an answer, which it stores in hasSimctl.
 */
#include "core/globals.h"

#include "core/runner.h"
#include "core/text/text.h"
#include "platform/trash.h"
#include "platform/userdefaults.h"

#include <QFileInfo>

namespace kv {

void initProcessValues(const QString& homeDir, bool detectTools) {
    // The order matters: supportDir is built from home, and heavyDir and the trash record file
    // from supportDir.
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
    return detectSimctlWith(QStringLiteral("/usr/bin/xcode-select"));
}

bool detectSimctlWith(const QString& selectorPath) {
    // The simulator tool comes with Xcode; without xcode-select there is none to look for.
    const QFileInfo selector(selectorPath);
    if (!selector.isFile() || !selector.isExecutable())
        return false;
    // Through the tool runner and its timeout: a selector that hangs must not hold the start.
    const RunResult selected = runStdout(selector.filePath(), {QStringLiteral("-p")});
    if (selected.status != 0)
        return false;
    const QString developer = selected.output.trimmed();
    if (developer.isEmpty())
        return false;
    // A selected folder without simctl, such as that of the standalone command line tools, is not
    // the end of the search: the default Xcode location is tried next.
    if (QFileInfo::exists(developer + QStringLiteral("/usr/bin/simctl")))
        return true;
    return QFileInfo::exists(QStringLiteral("/Applications/Xcode.app/Contents/Developer/usr/bin/simctl"));
}

} // namespace kv
