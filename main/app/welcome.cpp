#include "app/welcome.h"

#include "core/levels.h"
#include "core/text/text.h"

namespace kv {

QString gainText(double mem, double disk, const QString& separator) {
    QStringList parts;
    if (mem > 0)
        parts.append(L(QStringLiteral("메모리 약 "), QStringLiteral("Memory about ")) + formatBytes(mem));
    if (disk > 0)
        parts.append(L(QStringLiteral("디스크 약 "), QStringLiteral("Disk about ")) + formatBytes(disk));
    return parts.join(separator);
}

QStringList welcomeLines(const QList<Plan>& plans, const QList<StorageItem>& items) {
    const QString bullet = QStringLiteral("• ");
    QStringList lines;
    for (const Plan& plan : plans) {
        if (plan.lines.isEmpty()) continue;
        const QString gains = gainText(plan.mem, plan.disk, QStringLiteral(", "));
        lines.append(bullet + plan.title + (gains.isEmpty() ? QString() : QStringLiteral(" — ") + gains));
    }
    double caches = 0;
    for (const StorageItem& item : items)
        if (item.category == QStringLiteral("브라우저 캐시") && item.include) caches += item.bytes;
    if (caches > welcomeBrowserCacheMin)
        lines.append(bullet + (isKorean()
                                   ? QStringLiteral("꺼진 브라우저의 캐시 ") + formatBytes(caches)
                                   : localizedFormat(QStringLiteral("Caches of browsers that are closed: %@"),
                                                     formatBytes(caches))));
    return lines;
}

ModalAlert welcomeAlert(const QStringList& lines) {
    ModalAlert a;
    a.message = L(QStringLiteral("처음 오셨군요"), QStringLiteral("Welcome to Kelvrin"));
    const QString hint =
        L(QStringLiteral(
              "메뉴 막대 오른쪽 위에 있는 점수 막대가 이 앱입니다. 눌러서 점수와 범인 한 줄을 언제든 볼 수 "
              "있습니다. 안 보이면 Command(⌘) 키를 누른 채 아이콘을 오른쪽으로 끌어 주세요."),
          QStringLiteral(
              "The score bar at the top right of the menu bar is this app. Click it any time to see the "
              "score and the main culprit. If you cannot see it, hold Command (⌘) and drag the icon to "
              "the right."));
    const QString body = lines.isEmpty()
                             ? L(QStringLiteral("지금은 따로 할 일이 없습니다. 맥이 쾌적합니다."),
                                 QStringLiteral("Nothing needs doing right now. Your Mac is in good shape."))
                             : lines.join(QLatin1Char('\n'));
    a.info = hint + QStringLiteral("\n\n") +
             L(QStringLiteral("지금 바로 할 수 있는 것:"), QStringLiteral("What you can do right now:")) +
             QStringLiteral("\n") + body;
    if (lines.isEmpty())
        a.buttons = {L(QStringLiteral("확인"), QStringLiteral("OK"))};
    else
        a.buttons = {uiText(QStringLiteral("action.free")),
                     L(QStringLiteral("나중에"), QStringLiteral("Later"))};
    return a;
}

} // namespace kv
