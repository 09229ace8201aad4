// The Trash plan: emptying the freedesktop Trash (the home Trash and the trash folders of other
// file systems we moved items into), the one place that deletes.
#include "app/planner.h"

#include "core/globals.h"
#include "core/levels.h"
#include "core/runner.h"
#include "core/text/text.h"
#include "platform/trash.h"
#include "storage/trashcontents.h"

#include <QFileInfo>

namespace kv::Planner {

QString trashDir() {
    return platform::homeTrashDir();
}

Plan trash() {
    Plan plan;
    plan.title = L(QStringLiteral("휴지통 비우기"), QStringLiteral("Empty the Trash"));
    const Storage::TrashContents contents = Storage::readTrash();
    switch (contents.listing) {
    case Storage::TrashContents::Listing::missing:
        // No Trash folder yet: nothing is in the Trash.
        return plan;
    case Storage::TrashContents::Listing::unreadable:
        plan.lines.append(
            L(QStringLiteral(
                  "휴지통을 읽지 못했습니다(권한). 단추를 누르면 파일 관리자에 비우기를 부탁합니다."),
              QStringLiteral(
                  "Could not read the Trash (permission). Pressing the button asks the file manager to "
                  "empty it.")));
        plan.run = [] { return finderTrashRun(); };
        return plan;
    case Storage::TrashContents::Listing::ok:
        break;
    }
    const QList<TrashEntry>& entries = contents.entries;
    if (entries.isEmpty()) return plan;
    const double size = contents.bytes;
    const QString n = QString::number(entries.size());
    plan.lines.append(
        L(QStringLiteral("휴지통 ") + n + QStringLiteral("개 항목 영구 삭제 (약 ") + formatBytes(size) +
              QStringLiteral(") — 이것은 되돌릴 수 없습니다"),
          localizedFormat(
              QStringLiteral("Permanently delete %@ items in the Trash (about %@). This cannot be undone."),
              n, formatBytes(size))));
    plan.disk = size;
    plan.run = [entries] { return trashRun(entries); };
    return plan;
}

QStringList trashRun(const QList<TrashEntry>& entries) {
    qint64 failures = 0;
    for (const TrashEntry& entry : entries) {
        // One entry of a real trash folder's files/; nothing outside the Trash is reached.
        if (!platform::removeFromTrashForGood(entry.folder, entry.name)) ++failures;
    }
    QString line = L(QStringLiteral("휴지통 비움"), QStringLiteral("Trash emptied"));
    if (failures > 0)
        line += L(QStringLiteral(" (") + QString::number(failures) + QStringLiteral("개 못 지움)"),
                  localizedFormat(QStringLiteral(" (%@ could not be deleted)"), QString::number(failures)));
    return {line};
}

QStringList finderTrashRun() {
    // The desktop's own Trash service empties what this program may not read.
    const QString gio = QStringLiteral("/usr/bin/gio");
    int status = -1;
    if (QFileInfo(gio).isExecutable())
        status = run(gio, {QStringLiteral("trash"), QStringLiteral("--empty")}, 120).status;
    return {L(QStringLiteral("파일 관리자로 휴지통 비우기 "),
              QStringLiteral("Empty the Trash through the file manager: ")) +
            resultText(status == 0)};
}

} // namespace kv::Planner
