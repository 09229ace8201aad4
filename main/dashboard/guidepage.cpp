/*
 * Builds a page of advice cards from a constant table. guideItems turns the table into items
 * through infoItems, and the page's constructor lays them out with infoGrid under a large title,
 * inside a scrolling column. Everything is created once in the constructor, so the page needs no
 * store and has nothing to refresh; text in another language appears when a new page is made.
 */
#include "dashboard/guidepage.h"

#include "core/text/text.h"
#include "dashboard/pagescroll.h"
#include "dashboard/style.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kv {
namespace {

// clang-format off
const InfoRow guideRows[] = {
    {"gauge.with.dots.needle.67percent", ui::green, KV_EN_C("Closer to 100 means more room"), "점수는 100에 가까울수록 여유", KV_EN_C("At 70 or above there is nothing to do. Only act when it drops below 40."), "70점 이상이면 신경 쓸 일이 없습니다. 40점 아래로 내려갈 때만 정리하면 됩니다."},
    {"exclamationmark.triangle", ui::orange, KV_EN_C("Score 40 to 69: what to do"), "40~69점일 때 할 일", KV_EN_C("Close apps and browser tabs you are not using, then press Optimization check once. If it stays in this range for days, look in Apps for whatever keeps growing."), "안 쓰는 앱과 브라우저 탭을 닫고 「최적화 점검」을 한 번 누르세요. 며칠째 이 구간이면 「앱별 사용량」에서 계속 커지는 것을 찾아보세요."},
    {"wand.and.stars", ui::orange, KV_EN_C("Press Optimize once"), "최적화는 한 번만 누르세요", KV_EN_C("Optimize on the Overview shows what it will clean up first. It runs only after you confirm."), "개요의 「최적화」를 누르면 무엇을 정리할지 먼저 보여 드립니다. 확인하신 뒤에만 실행합니다."},
    {"square.stack.3d.up", ui::blue, KV_EN_C("When slow, check Apps first"), "느려지면 앱별 사용량부터", KV_EN_C("Apps using the most memory are listed in order. Closing the ones you are not using is the surest fix."), "메모리를 많이 쓰는 앱이 순서대로 나옵니다. 지금 쓰지 않는 앱만 직접 닫으면 가장 확실합니다."},
    {"chart.xyaxis.line", ui::purple, KV_EN_C("History shows when it started"), "기록에서 언제부터 느려졌는지", KV_EN_C("Before and after each optimization, plus swap and disk trends, are kept so you can trace when things slowed down."), "최적화 전후의 변화와 스왑, 디스크 추이가 남습니다. 느려진 시점을 되짚어 볼 수 있습니다."},
    {"bubble.left.and.text.bubble.right", ui::teal, KV_EN_C("Ask the AI when unsure"), "모르겠으면 AI 상담", KV_EN_C("Ask when you do not know the cause and it answers from your current state. There is a daily question limit."), "원인을 모르겠을 때 물어보면 지금 상태를 바탕으로 답합니다. 하루 질문 횟수에는 한도가 있습니다."},
    {"menubar.rectangle", ui::blue, KV_EN_C("If the icon is missing from the panel"), "패널에서 아이콘이 안 보인다면", KV_EN_C("The icon sits in the panel's notification area (system tray). Some desktops show no tray icons: GNOME needs an extension such as AppIndicator. Without it, start kelvrin again to open this window."), "아이콘은 패널의 알림 영역(시스템 트레이)에 있습니다. 트레이 아이콘을 보여 주지 않는 데스크톱도 있습니다. GNOME 은 AppIndicator 같은 확장이 있어야 합니다. 없으면 kelvrin 을 한 번 더 실행해 이 창을 여세요."},
};
// clang-format on

} // namespace

// Each row of the table holds a symbol, a tint, the English and Korean titles, then the English
// and Korean bodies, with only the English texts wrapped in KV_EN_C. The scores 70 and 40 are
// plain words in those texts, so a change of the score's limits has to be repeated there in both
// languages.
QList<InfoItem> guideItems() {
    return infoItems(guideRows);
}

GuidePage::GuidePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("guide"));
    // Content goes into the returned column, not into a layout of this widget, or it would not
    // scroll with the rest.
    QVBoxLayout* page = makePageScroll(this, QMargins(30, 30, 30, 30), 22).column;
    auto* title = new QLabel(L(QStringLiteral("이용 안내"), QStringLiteral("How to use")));
    title->setObjectName(QStringLiteral("guideTitle"));
    title->setFont(ui::font(28, QFont::Bold, true));
    ui::setTextColor(title, ui::primary());
    page->addWidget(title);
    // Seven cards in two columns make four rows, the last with a single card.
    page->addLayout(infoGrid(guideItems(), cardMinHeight));
    // Takes the spare height of a tall window, so the cards stay at the top instead of spreading
    // out.
    page->addStretch(1);
}

} // namespace kv
