/*
 * Words the first-run welcome in Korean or English. Plans and storage items are turned into bullet
 * lines, and those lines then decide both the body and the buttons of the alert. Nothing is
 * measured or carried out here.
 */
#include "app/welcome.h"

#include "core/levels.h"
#include "core/text/text.h"

namespace kv {

// A gain of zero or less leaves its part out, so no separator is left dangling; with neither gain
// above zero the result is empty, which welcomeLines uses to drop the dash.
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
        // A plan without lines has nothing to offer, so it gets no bullet even if it carries
        // gains.
        if (plan.lines.isEmpty()) continue;
        const QString gains = gainText(plan.mem, plan.disk, QStringLiteral(", "));
        lines.append(bullet + plan.title + (gains.isEmpty() ? QString() : QStringLiteral(" — ") + gains));
    }
    double caches = 0;
    // The category is compared with its Korean text in either language; only items that are marked
    // for inclusion count.
    for (const StorageItem& item : items)
        if (item.category == QStringLiteral("브라우저 캐시") && item.include) caches += item.bytes;
    // The limit itself is not enough: exactly 52428800 bytes adds no line, one byte more does.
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
              "패널의 알림 영역(시스템 트레이)에 있는 점수 막대가 이 앱입니다. 눌러서 점수와 범인 한 줄을 "
              "언제든 볼 수 있습니다. 데스크톱이 트레이 아이콘을 보여 주지 않으면(GNOME 은 AppIndicator 같은 "
              "확장이 필요합니다) kelvrin 을 한 번 더 실행해 창을 여세요."),
          QStringLiteral(
              "The score bar in the panel's notification area (system tray) is this app. Click it any time "
              "to see the score and the main culprit. If your desktop shows no tray icons (GNOME needs an "
              "extension such as AppIndicator), start kelvrin again to open the window."));
    const QString body = lines.isEmpty()
                             ? L(QStringLiteral("지금은 따로 할 일이 없습니다. 맥이 쾌적합니다."),
                                 QStringLiteral("Nothing needs doing right now. Your Mac is in good shape."))
                             : lines.join(QLatin1Char('\n'));
    a.info = hint + QStringLiteral("\n\n") +
             L(QStringLiteral("지금 바로 할 수 있는 것:"), QStringLiteral("What you can do right now:")) +
             QStringLiteral("\n") + body;
    // Without lines there is nothing to start, so a single button closes the alert; otherwise the
    // action comes first and "Later" second, an order that whoever reads the chosen button relies
    // on.
    if (lines.isEmpty())
        a.buttons = {L(QStringLiteral("확인"), QStringLiteral("OK"))};
    else
        a.buttons = {uiText(QStringLiteral("action.free")),
                     L(QStringLiteral("나중에"), QStringLiteral("Later"))};
    return a;
}

} // namespace kv
