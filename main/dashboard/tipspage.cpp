/*
 * Builds the Tips page and its cards, and keeps the page in step with DashStore. Tab clicks only
 * write to the store; its fieldChanged signal comes back through onField, which rebuilds the body
 * for a tab change or takes up a request for a help topic. A request is cleared from the store and
 * lives on in focus_, so cards built while it lasts get their outline too. The delayed scroll and
 * fade find their card by topic number in cards_, which each rebuild empties and only the second
 * tab fills.
 */
#include "dashboard/tipspage.h"

#include "core/text/text.h"
#include "dashboard/helptopics.h"
#include "dashboard/overviewpage.h"
#include "dashboard/pageparts.h"
#include "dashboard/pagescroll.h"
#include "dashboard/paragraph.h"
#include "dashboard/style.h"
#include "dashboard/symbols.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {
namespace {

constexpr int cardPadding = 22;
constexpr qreal cardRadius = 20;
constexpr int tileSide = 46;

// clang-format off
const InfoRow tipRows[] = {
    {"circle.lefthalf.filled", ui::green, KV_EN_C("Watch the color, not the number"), "숫자 말고 색을 보세요", KV_EN_C("A full-looking memory is normal while pressure stays green. Act only on yellow or red."), "메모리가 꽉 차 보여도 압박이 초록이면 정상입니다. 노랑이나 빨강일 때만 조치하면 됩니다."},
    {"safari", ui::blue, KV_EN_C("Close tabs you are not using"), "안 쓰는 탭부터 닫기", KV_EN_C("Every tab uses its own memory. Close the ones you do not need now, or bookmark them."), "탭마다 메모리를 따로 씁니다. 지금 필요 없는 탭은 닫거나 북마크로 옮기세요."},
    {"hammer", ui::orange, KV_EN_C("Quit dev tools after use"), "개발 도구는 쓰고 나면 끄기", KV_EN_C("Simulators, emulators, Gradle and dev servers hold memory while idle. Start them again when needed."), "시뮬레이터, 에뮬레이터, Gradle, 개발 서버는 켜 두기만 해도 메모리를 차지합니다. 필요할 때 다시 켜면 됩니다."},
    {"internaldrive", ui::purple, KV_EN_C("Keep 20 GB of disk free"), "디스크 여유 20GB 이상", KV_EN_C("The Mac spills memory onto disk. When the disk is tight, everything slows down."), "맥은 부족한 메모리를 디스크로 메웁니다. 디스크가 빠듯하면 전체가 느려집니다."},
    {"power", ui::red, KV_EN_C("Restart only when needed"), "재부팅은 필요할 때만", KV_EN_C("No need to restart every few days. Do it when this app recommends it."), "며칠마다 할 필요 없습니다. 이 앱이 권장할 때만 하면 충분합니다."},
    {"xmark.app", ui::gray, KV_EN_C("Real room comes from closing apps"), "여유는 안 쓰는 앱을 닫을 때 생깁니다", KV_EN_C("Clearing caches only changes the number for a moment. Closing apps and tabs you no longer use is what frees memory."), "캐시를 비우면 숫자만 잠깐 달라 보입니다. 쓰지 않는 앱과 탭을 닫아야 메모리가 실제로 확보됩니다."},
};
// clang-format on

QLabel* wrappedTitle(const QString& text) {
    QLabel* label = plainTextLabel(text, ui::font(18, QFont::DemiBold), ui::primary(), true);
    label->setObjectName(QStringLiteral("cardTitle"));
    return label;
}

Paragraph* bodyText(const QString& text) {
    auto* body = new Paragraph;
    body->setObjectName(QStringLiteral("cardBody"));
    body->setPixelSize(15);
    body->setColor(ui::secondary());
    body->setLineSpacing(3);
    body->setRuns({{text, QFont::Normal}});
    return body;
}

// Shared background of both card kinds: a rounded fill, then an outline if it has both alpha and
// width. InfoCard passes neither and gets the fill alone.
void paintPanel(QWidget* widget, const QColor& outline, qreal outlineWidth) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()), cardRadius, cardRadius);
    painter.fillPath(path, ui::material());
    if (outline.alpha() > 0 && outlineWidth > 0) {
        // Stroked inside the edge.
        const qreal half = outlineWidth / 2;
        // A pen paints half its width on each side of the path, so the path moves in by that half
        // and its radius shrinks to match. With width 2 the path sits 1 pixel inside with radius
        // 19, and the stroke covers the outer 2 pixels without being clipped by the widget's edge.
        QPainterPath inner;
        inner.addRoundedRect(QRectF(widget->rect()).adjusted(half, half, -half, -half), cardRadius - half,
                             cardRadius - half);
        painter.setPen(QPen(outline, outlineWidth));
        painter.drawPath(inner);
    }
}

// Paints a rounded square in a faint wash of its colour with the symbol in the full colour on top.
// It stays private to this file; other code gets it from symbolTile as a plain QWidget.
class SymbolTile : public QWidget {
public:
    SymbolTile(const QString& icon, const QColor& color) : icon_(icon), color_(color) {
        setFixedSize(tileSide, tileSide);
        setObjectName(QStringLiteral("symbolTile"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, ui::withAlpha(color_, 0.16));
        const qreal dpr = devicePixelRatioF();
        // Rendered at each paint for the widget's current pixel ratio, so the symbol stays sharp
        // after a move to another screen. At ratio 2 the pixmap has 44 device pixels but still
        // covers 22 logical ones, and so the offset below needs no scaling: (46 - 22) / 2 = 12 on
        // both axes.
        const QPixmap symbol = symbolPixmap(icon_, color_, 22, dpr);
        painter.drawPixmap(QPointF((width() - 22) / 2.0, (height() - 22) / 2.0), symbol);
    }

private:
    QString icon_;
    QColor color_;
};

} // namespace

// The tile has no parent yet; the layout it is added to gives it one, and with that an owner.
QWidget* symbolTile(const QString& icon, const QColor& color) {
    return new SymbolTile(icon, color);
}

// Turns the static rows into items for the current language. InfoRow stores English before Korean
// while L takes Korean first, so the fields cross over here. The colour is a function pointer
// called at this point, so it is looked up when the items are made and not when the table is
// initialized.
QList<InfoItem> infoItems(std::span<const InfoRow> rows) {
    QList<InfoItem> items;
    for (const InfoRow& row : rows)
        items.append({QString::fromLatin1(row.icon), row.color(),
                      L(QString::fromUtf8(row.titleKO), QString::fromUtf8(row.titleEN)),
                      L(QString::fromUtf8(row.bodyKO), QString::fromUtf8(row.bodyEN))});
    return items;
}

QList<InfoItem> habitTips() {
    return infoItems(tipRows);
}

// ---------------------------------------------------------------------------------------------

InfoCard::InfoCard(const InfoItem& item, int minHeight, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("infoCard"));
    setMinimumHeight(minHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    column->setSpacing(14);
    column->addWidget(symbolTile(item.icon, item.color), 0, Qt::AlignLeft);
    column->addWidget(wrappedTitle(item.title));
    column->addWidget(bodyText(item.body));
    // Takes up the spare height when the minimum or a taller neighbour stretches the card, so the
    // tile and texts stay together at the top.
    column->addStretch(1);
}

void InfoCard::paintEvent(QPaintEvent*) {
    paintPanel(this, Qt::transparent, 0);
}

// The grid and its cards start without a parent: the caller must add the grid to a widget's
// layout, which then takes the cards over.
QGridLayout* infoGrid(const QList<InfoItem>& items, int minHeight) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(18);
    // Equal stretch in both columns lets them share the extra width evenly.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(0, 10);
    grid->setColumnMinimumWidth(1, 10);
    // Item i goes to row i / 2, column i % 2: item 3 lands in row 1, column 1, and the six tips
    // fill three rows. An odd count leaves the last right-hand cell empty.
    for (qsizetype i = 0; i < items.size(); ++i)
        grid->addWidget(new InfoCard(items[i], minHeight), int(i / 2), int(i % 2));
    return grid;
}

// ---------------------------------------------------------------------------------------------

PrincipleCard::PrincipleCard(int topic, QWidget* parent) : QWidget(parent), topic_(topic) {
    setObjectName(QStringLiteral("principleCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    row->setSpacing(18);
    row->addWidget(symbolTile(helpTopicSymbol(topic), ui::accent()), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(8);
    text->addWidget(wrappedTitle(helpTopicTitle(topic)));
    text->addWidget(bodyText(helpTopicBody(topic)));
    row->addLayout(text, 1);
}

// Also the writer of the "outline" property, so the fade calls it for each animation step. The
// value is the alpha of the accent stroke, from 0 for none upwards, and update() is what makes a
// new value visible.
void PrincipleCard::setOutline(qreal value) {
    outline_ = value;
    update();
}

void PrincipleCard::paintEvent(QPaintEvent*) {
    paintPanel(this, ui::withAlpha(ui::accent(), outline_), 2);
}

// ---------------------------------------------------------------------------------------------

TipsPage::TipsPage(DashStore* store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("tips"));
    const PageScroll body = makePageScroll(this, QMargins(30, 30, 30, 30), 22);
    scroll_ = body.scroll;
    QVBoxLayout* page = body.column;
    auto* header = new QHBoxLayout;
    header->setSpacing(34);
    const QString titles[2] = {
        L(QStringLiteral("시스템 최적화 Tip"), QStringLiteral("Optimization tips")),
        L(QStringLiteral("시스템 최적화 원리"), QStringLiteral("How optimization works"))};
    for (int i = 0; i < 2; ++i) {
        auto* button = new TabTitleButton(titles[i]);
        button->setObjectName(QStringLiteral("tipsTab%1").arg(i));
        // The click does not touch the page itself: the switch happens when the store reports
        // "tipsTab", so a change made elsewhere takes the same path.
        connect(button, &QAbstractButton::clicked, this, [this, i] { store_->setTipsTab(i); });
        header->addWidget(button, 0, Qt::AlignBottom);
        tabs_.append(button);
    }
    header->addStretch(1);
    page->addLayout(header);
    body_ = new QWidget;
    column_ = new QVBoxLayout(body_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(22);
    page->addWidget(body_);
    page->addStretch(1);

    // Connected before the first build, which runs without animation. The call to focusHelpTopic
    // comes last because it outlines the cards that rebuild has made, and it picks up a request
    // placed before this page existed.
    connect(store_, &DashStore::fieldChanged, this, &TipsPage::onField);
    rebuild(false);
    focusHelpTopic();
}

// Looks through body_ by type, as the tip cards are not kept in a list the way cards_ keeps the
// topic cards.
QList<InfoCard*> TipsPage::tipCards() const {
    return body_->findChildren<InfoCard*>();
}

void TipsPage::onField(const QString& name) {
    if (name == u"tipsTab")
        rebuild(true);
    else if (name == u"helpFocus")
        focusHelpTopic();
}

void TipsPage::rebuild(bool animated) {
    // Any stored value other than 1 shows the first tab, so exactly one title is selected.
    const int tab = store_->tipsTab() == 1 ? 1 : 0;
    for (int i = 0; i < tabs_.size(); ++i)
        tabs_[i]->setSelected(i == tab, animated);
    // The pointers go before the widgets do, so a pending scroll or fade does not find a card of
    // the old body in the list.
    cards_.clear();
    clearLater(column_);
    if (tab == 0) {
        auto* line = new QLabel(L(QStringLiteral("이 여섯 가지만 지켜도 대부분의 느려짐은 막을 수 있습니다."),
                                  QStringLiteral("These six habits prevent most slowdowns.")));
        line->setObjectName(QStringLiteral("tipsLine"));
        line->setFont(ui::font(16));
        line->setWordWrap(true);
        ui::setTextColor(line, ui::secondary());
        column_->addWidget(line);
        column_->addLayout(infoGrid(habitTips(), 190));
    } else {
        auto* list = new QWidget;
        auto* cards = new QVBoxLayout(list);
        cards->setContentsMargins(0, 0, 0, 0);
        cards->setSpacing(14);
        for (int i = 0; i < helpTopicCount; ++i) {
            auto* card = new PrincipleCard(i);
            // A request can arrive before the switch to this tab, when cards_ is still empty; the
            // card built here then gets the outline that focusHelpTopic could not set.
            if (focus_ == i) card->setOutline(0.9);
            cards->addWidget(card);
            cards_.append(card);
        }
        column_->addWidget(list);
    }
}

void TipsPage::focusHelpTopic() {
    // A copy of the request, since the store's own value is reset before the topic is used.
    const std::optional<int> wanted = store_->helpFocus();
    if (!wanted) return;
    // Each request is taken once; clearing it comes back here and stops above.
    store_->setHelpFocus(std::nullopt);
    const int n = *wanted;
    focus_ = n;
    for (PrincipleCard* card : std::as_const(cards_))
        card->setOutline(card->topic() == n ? 0.9 : 0.0);
    // The delay gives freshly built cards time to be laid out, as the scroll reads their
    // positions. Both timers are bound to this page and do not fire once it is destroyed.
    QTimer::singleShot(scrollDelayMs, this, [this, n] { scrollToTopic(n); });
    QTimer::singleShot(outlineMs, this, [this, n] {
        // If topic 3 is followed by topic 5 a second later, the timer for 3 finds 5 in focus_ and
        // leaves it alone; the timer for 5 ends that outline itself.
        if (focus_ != n) return; // another topic was asked for meanwhile
        focus_.reset();
        // The card is looked up again by its topic because a rebuild may have replaced it during
        // the wait. With the first tab showing, the list is empty and nothing fades.
        for (PrincipleCard* card : std::as_const(cards_))
            if (card->topic() == n) animateProperty(card, "outline", 0.0, 350, ui::easeInOut());
    });
}

// Brings the topic's card to the top of the view as far as the content allows, and does nothing if
// no such card is shown.
void TipsPage::scrollToTopic(int topic) {
    for (PrincipleCard* card : std::as_const(cards_)) {
        if (card->topic() != topic) continue;
        QScrollBar* bar = scroll_->verticalScrollBar();
        // The position is measured in the scrolled content, so it does not depend on how far the
        // view has scrolled already. A card at 1800 with a bar maximum of 1500 gives 1500: the
        // last cards come into view without reaching the top.
        const int target = std::min(card->mapTo(scroll_->widget(), QPoint(0, 0)).y(), bar->maximum());
        // The scroll bar owns the animation, so it cannot outlive the bar; otherwise it deletes
        // itself when it stops.
        auto* move = new QPropertyAnimation(bar, "value", bar);
        move->setDuration(scrollMs);
        move->setEasingCurve(ui::easeInOut());
        move->setStartValue(bar->value());
        move->setEndValue(target);
        move->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
}

} // namespace kv
