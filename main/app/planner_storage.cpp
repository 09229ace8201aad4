// The storage plan and the advice texts of the notifications.
#include "app/planner.h"

#include "core/levels.h"
#include "core/settings.h"
#include "core/text/text.h"
#include "storage/storage.h"

namespace kv::Planner {

// Takes the items with include set. Lines and run share this one list, so what is shown is what
// will be cleaned.
Plan storage(const QList<StorageItem>& items) {
    Plan plan;
    plan.title = L(QStringLiteral("저장 공간 — 기본 항목 휴지통으로"), QStringLiteral("Storage — default items to the Trash"));
    QList<StorageItem> chosen;
    for (const StorageItem& item : items)
        if (item.include)
            chosen.append(item);
    plan.lines = Storage::planLines(chosen);
    plan.disk = Storage::selectedBytes(items);
    // The closure holds its own copy, so a later scan cannot change what a confirmed plan moves.
    plan.run = [chosen] { return storageRun(chosen); };
    return plan;
}

QStringList storageRun(const QList<StorageItem>& chosen) {
    return {Storage::clean(chosen) +
            L(QStringLiteral(" — 휴지통을 비워야 디스크 여유가 늘어납니다"), QStringLiteral(" — disk space grows once you empty the Trash"))};
}

namespace {
constexpr double adviceThreshold = 104857600; // 100 MiB

// Builds the memory plans to read their sizes and runs none. Building them starts external tools,
// so a call can block.
QString memoryAdvice(const Snapshot& snapshot) {
    QStringList parts;
    double total = 0;
    for (const Plan& plan : memoryPlans(snapshot)) {
        // Small gains are left out of the text and of the total: plans of 300 MiB and 50 MiB give
        // advice naming the first, with 300 MiB in all.
        if (plan.isEmpty() || plan.mem < adviceThreshold)
            continue;
        parts.append(plan.title + L(QStringLiteral(" 약 "), QStringLiteral(" about ")) + formatBytes(plan.mem));
        total += plan.mem;
    }
    if (parts.isEmpty())
        return L(QStringLiteral("지금 끌 만한 큰 개발 도구는 없습니다. 큰 프로그램은 메뉴의 「메모리 많이 쓰는 것」에서 확인하세요."),
                 QStringLiteral("No big developer tools to quit right now. See the biggest programs in the app's memory list."));
    const QString joined = parts.join(QStringLiteral(", "));
    if (isKorean())
        return joined + QStringLiteral(" → 합쳐 약 ") + formatBytes(total) +
               QStringLiteral(" 확보. 트레이의 「켈브린」에서 비울 수 있습니다.");
    return joined +
           localizedFormat(QStringLiteral(" — about %@ in total. You can free it from Kelvrin in the tray."),
                           formatBytes(total));
}

// Scans storage afresh, so it can take a while.
QString diskAdvice() {
    const QList<StorageItem> items = Storage::scan(Settings::keep());
    QStringList parts;
    for (const StorageItem& item : items) {
        if (!item.include)
            continue;
        // Names at most three items, in scan order, and skipped ones do not use up a place. The
        // Trash may follow as a fourth part.
        if (parts.size() == 3)
            break;
        parts.append(storageItemTitle(item.title) + QLatin1Char(' ') + formatBytes(item.bytes));
    }
    // Builds the trash plan for its size alone; nothing is emptied.
    const double trashSize = trash().disk;
    if (trashSize >= adviceThreshold)
        parts.append(L(QStringLiteral("휴지통 "), QStringLiteral("Trash ")) + formatBytes(trashSize));
    if (parts.isEmpty())
        return L(QStringLiteral("지금 비울 만한 큰 것은 없습니다."), QStringLiteral("Nothing big to clean up right now."));
    // The sum is worked out from the whole item list, not from the three names, so it can exceed
    // the sizes shown.
    const double total = trashSize + Storage::selectedBytes(items);
    const QString head = isKorean() ? QStringLiteral("이것들을 비우면 약 ") + formatBytes(total) + QStringLiteral(": ")
                                    : localizedFormat(QStringLiteral("Cleaning these frees about %@: "), formatBytes(total));
    return head + parts.join(QStringLiteral(", ")) +
           L(QStringLiteral(". 트레이의 「켈브린」에서 비웁니다."),
             QStringLiteral(". Clean them up from Kelvrin in the tray."));
}
} // namespace

QString advice(const Snapshot& snapshot, int kind) {
    // Odd kinds ask for disk advice and even ones, 0 included, for memory advice. Comparing with 0
    // keeps negative odd kinds on the disk side, as -1 % 2 is -1.
    return (kind % 2 != 0) ? diskAdvice() : memoryAdvice(snapshot);
}

} // namespace kv::Planner
