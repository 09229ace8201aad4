/*
 * Shows a bar of titles over one body widget and swaps the body when the store's overviewTab
 * changes. A click on a title only writes the number to the store; the store's fieldChanged signal
 * then leads to syncBody, so clicks and changes from elsewhere take the same path. resolved picks
 * the entry to show, and its make function builds the body.
 */
#include "dashboard/overviewpage.h"

#include "core/text/text.h"
#include "dashboard/memorytab.h"
#include "dashboard/storagetab.h"
#include "dashboard/style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kv {
namespace {
QString memoryTitle() {
    return L(QStringLiteral("메모리"), QStringLiteral("Memory"));
}
QString storageTitle() {
    return L(QStringLiteral("저장공간"), QStringLiteral("Storage"));
}
// Used by both sizeHint and paintEvent, so the underline stays inside the button's height.
constexpr int underlineGap = 8;
constexpr int underlineHeight = 3;
} // namespace

QList<OverviewTab> overviewTabs() {
    // resolved looks for the numbers 0 and 1 and falls back to the first entry, so the order
    // matters as well as the numbers.
    return {
        {0, &memoryTitle,
         [](DashStore* store, const DashAction& onAction) { return new MemoryOverview(store, onAction); }},
        {1, &storageTitle,
         [](DashStore* store, const DashAction& onAction) { return new StorageTab(store, onAction); }},
    };
}

// ---------------------------------------------------------------------------------------------

TabTitleButton::TabTitleButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setFont(ui::font(28, QFont::Bold, true));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
    ui::showFocusRing(this);
}

void TabTitleButton::setSelected(bool selected, bool animated) {
    // The state changes at once, while the look follows through the "selectedness" property, which
    // the animation finds by name.
    selected_ = selected;
    const qreal target = selected ? 1.0 : 0.0;
    if (!animated) {
        setSelectedness(target);
        return;
    }
    animateProperty(this, "selectedness", target, 150, ui::easeInOut());
}

void TabTitleButton::setSelectedness(qreal value) {
    selectedness_ = value;
    update();
}

QSize TabTitleButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + 2, metrics.height() + underlineGap + underlineHeight);
}

void TabTitleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    painter.setFont(font());
    // One value drives both effects: at 0 the title is faded and the underline fully transparent,
    // at 1 both have their full colour.
    painter.setPen(ui::mix(ui::withAlpha(ui::secondary(), 0.7), ui::primary(), selectedness_));
    painter.drawText(QRect(0, 0, width(), metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(0, metrics.height() + underlineGap, width(), underlineHeight), 1.5, 1.5);
    painter.fillPath(capsule, ui::withAlpha(ui::accent(), selectedness_));
}

// ---------------------------------------------------------------------------------------------

OverviewView::OverviewView(DashStore* store, DashAction onAction, QWidget* parent)
    : OverviewView(store, std::move(onAction), overviewTabs(), parent) {}

OverviewView::OverviewView(DashStore* store, DashAction onAction, QList<OverviewTab> tabs, QWidget* parent)
    : QWidget(parent), store_(store), onAction_(std::move(onAction)), tabs_(std::move(tabs)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(36, 30, 36, 0);
    bar->setSpacing(34);
    for (const OverviewTab& tab : std::as_const(tabs_)) {
        auto* button = new TabTitleButton(tab.title());
        button->setObjectName(QStringLiteral("overviewTab%1").arg(tab.number));
        // The lambda outlives the loop, so it captures a copy of the number and not the loop's
        // reference.
        const int number = tab.number;
        connect(button, &QAbstractButton::clicked, this, [this, number] { store_->setOverviewTab(number); });
        bar->addWidget(button, 0, Qt::AlignBottom);
        buttons_.append(button);
    }
    bar->addStretch(1);
    layout_->addLayout(bar);

    connect(store_, &DashStore::fieldChanged, this, [this](const QString& name) {
        if (name == u"overviewTab") syncBody(true);
    });
    syncBody(false);
}

const OverviewTab& OverviewView::resolved() const {
    // Any number but 0 counts as 1, so 5 asks for the second sub-tab. The fallback below needs
    // tabs_ to hold at least one entry.
    const int wanted = store_->overviewTab() == 0 ? 0 : 1;
    for (const OverviewTab& tab : tabs_)
        if (tab.number == wanted) return tab;
    return tabs_.first();
}

void OverviewView::syncBody(bool animated) {
    const OverviewTab& tab = resolved();
    for (int i = 0; i < buttons_.size(); ++i) {
        const bool selected = tabs_[i].number == tab.number;
        if (selected != buttons_[i]->isSelected() || !animated) buttons_[i]->setSelected(selected, animated);
    }
    // Choosing the sub-tab already shown keeps its body, and with it such state as the chosen row.
    // The titles above are still brought up to date.
    if (tab.number == shownTab_ && body_) return;
    if (body_) {
        // The old body may be the one whose handler led here: it goes once that handler is done.
        layout_->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
    }
    // Made without a parent; adding it to the layout below makes this view its owner.
    body_ = tab.make(store_, onAction_);
    shownTab_ = tab.number;
    layout_->addWidget(body_, 1);
}

} // namespace kv
