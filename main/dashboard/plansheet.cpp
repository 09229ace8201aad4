#include "dashboard/plansheet.h"

#include "core/text/text.h"
#include "dashboard/prominentbutton.h"
#include "dashboard/style.h"
#include "dashboard/symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {
namespace {

constexpr int padding = 36;
constexpr int cardPadding = 20;
constexpr int cardRadius = 16;

QLabel* plainLabel(const QString& text, qreal pixelSize, QFont::Weight weight, const QColor& color,
                   bool wrap = true) {
    auto* label = new QLabel;
    // Plan lines carry process and file names: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(ui::font(pixelSize, weight, true));
    label->setWordWrap(wrap);
    ui::setTextColor(label, color);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// One plan: its title, then a row per line and per skipped line, on a rounded panel.
class PlanCard : public QWidget {
public:
    explicit PlanCard(const PendingPlanItem& item) {
        setObjectName(QStringLiteral("planCard"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
        column->setSpacing(12);
        column->addWidget(plainLabel(item.title, 18, QFont::DemiBold, ui::primary()));
        for (const QString& line : item.lines)
            column->addLayout(row(symbolPixmap(QStringLiteral("checkmark.circle.fill"), ui::green(), 16, 2.0),
                                  line, ui::primary()));
        for (const QString& skip : item.skips)
            column->addLayout(row(symbolPixmap(QStringLiteral("minus.circle"), ui::secondary(), 16, 2.0),
                                  uiText(QStringLiteral("plan.skip")) + QStringLiteral(" · ") + skip,
                                  ui::secondary()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor fill = ui::quaternary();
        fill.setAlphaF(fill.alphaF() * 0.6f);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), cardRadius, cardRadius);
    }

private:
    static QHBoxLayout* row(const QPixmap& symbol, const QString& text, const QColor& color) {
        auto* h = new QHBoxLayout;
        h->setSpacing(10);
        h->setAlignment(Qt::AlignTop);
        auto* icon = new QLabel;
        icon->setPixmap(symbol);
        icon->setFixedSize(16, 17);
        icon->setAlignment(Qt::AlignHCenter | Qt::AlignBottom); // one point of space above it
        h->addWidget(icon, 0, Qt::AlignTop);
        auto* label = plainLabel(text, 15, QFont::Normal, color);
        label->setObjectName(QStringLiteral("planLine"));
        h->addWidget(label, 1);
        return h;
    }
};

} // namespace

PlanSheet::PlanSheet(const PendingPlan& plan, QWidget* parent) : QDialog(parent), plan_(plan) {
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("planSheet"));
    const bool work = plan_.hasWork();
    const QString title = work ? uiText(QStringLiteral("plan.title"))
                               : L(QStringLiteral("지금 정리할 것이 없습니다"),
                                   QStringLiteral("Nothing to clean up right now"));
    setWindowTitle(title);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::windowBackground());
    setPalette(pal);
    setAutoFillBackground(true);

    // Everything but the buttons scrolls as one, once the sheet has grown to the window's height:
    // a long plan never hides in a short box of its own, and the answer stays in view.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("planScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_, 1);
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("planBody"));
    body_->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(body_);
    stack->setContentsMargins(padding, padding, padding, 0);
    stack->setSpacing(0);

    QLabel* titleLabel = plainLabel(title, 28, QFont::Bold, ui::primary());
    titleLabel->setObjectName(QStringLiteral("title"));
    stack->addWidget(titleLabel);
    stack->addSpacing(10);
    // Emptying the Trash deletes for good: its sheet must not say that things go to the Trash.
    const QString workSub =
        plan_.permanent
            ? L(QStringLiteral("아래 항목만 지웁니다. 휴지통을 거치지 않고 영구히 지워지며, 사용 중인 앱은 "
                               "건드리지 않습니다."),
                QStringLiteral(
                    "Only the items below are deleted. They are removed for good, not moved to the "
                    "Trash, and apps you are using are not touched."))
            : uiText(QStringLiteral("plan.sub"));
    QLabel* sub = plainLabel(
        work ? workSub
             : L(QStringLiteral("지금 쓰는 중인 것은 건드리지 않습니다. 쓰던 작업을 끝내고 10분쯤 지나면 "
                                "다시 최적화할 수 있습니다."),
                 QStringLiteral("Anything in use is left alone. Close the tool you were using and "
                                "optimize again after about ten minutes.")),
        15, QFont::Normal, ui::secondary());
    sub->setObjectName(QStringLiteral("sub"));
    stack->addWidget(sub);

    auto* cards = new QWidget;
    cards->setObjectName(QStringLiteral("cards"));
    cards->setAutoFillBackground(false);
    auto* cardColumn = new QVBoxLayout(cards);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(14);
    for (const PendingPlanItem& item : plan_.items)
        cardColumn->addWidget(new PlanCard(item));
    stack->addSpacing(22);
    stack->addWidget(cards);

    if (work && !plan_.gain.isEmpty()) {
        stack->addSpacing(22);
        auto* gainRow = new QHBoxLayout;
        gainRow->setSpacing(10);
        QLabel* label =
            plainLabel(uiText(QStringLiteral("plan.gain")), 14, QFont::Normal, ui::secondary(), false);
        // A long gain in a wide font wraps rather than running off the sheet.
        QLabel* gain = plainLabel(plan_.gain, 20, QFont::DemiBold, ui::primary());
        gain->setObjectName(QStringLiteral("gain"));
        gainRow->addWidget(label, 0, Qt::AlignVCenter);
        gainRow->addWidget(gain, 1, Qt::AlignVCenter);
        stack->addLayout(gainRow);
    }
    if (plan_.permanent) {
        stack->addSpacing(10);
        QLabel* warning = plainLabel(uiText(QStringLiteral("plan.perm")), 14, QFont::Normal, ui::red());
        warning->setObjectName(QStringLiteral("warning"));
        stack->addWidget(warning);
    }

    scroll_->setWidget(body_);

    footer_ = new QWidget;
    footer_->setObjectName(QStringLiteral("planButtons"));
    auto* buttons = new QHBoxLayout(footer_);
    buttons->setContentsMargins(padding, 28, padding, padding);
    buttons->setSpacing(12);
    buttons->addStretch(1);
    auto* prominent = new ProminentButton;
    prominent->setLabelPixelSize(15);
    // The one step that deletes is never agreed to by Return or Enter: there the refusal is the
    // default, and agreeing takes a click on the red button.
    const bool refuseByDefault = work && plan_.permanent;
    if (work) {
        cancel_ = new QPushButton(uiText(QStringLiteral("plan.cancel")));
        cancel_->setFont(ui::font(15));
        cancel_->setMinimumHeight(prominent->sizeHint().height());
        buttons->addWidget(cancel_, 0, Qt::AlignVCenter);
        prominent->setText(
            uiText(plan_.permanent ? QStringLiteral("plan.go.perm") : QStringLiteral("plan.go")));
        prominent->setTint(plan_.permanent ? ui::red() : ui::accent());
        go_ = prominent;
        connect(cancel_, &QPushButton::clicked, this, [this] { answer(false); });
        connect(go_, &QPushButton::clicked, this, [this] { answer(true); });
    } else {
        prominent->setText(L(QStringLiteral("확인"), QStringLiteral("OK")));
        cancel_ = prominent;
        connect(cancel_, &QPushButton::clicked, this, [this] { answer(false); });
    }
    buttons->addWidget(prominent, 0, Qt::AlignVCenter);
    outer->addWidget(footer_);
    // Set once the buttons are in the dialog, which then keeps its default while the focus moves.
    prominent->setDefault(!refuseByDefault);
    prominent->setAutoDefault(!refuseByDefault);
    if (work) {
        cancel_->setDefault(refuseByDefault);
        cancel_->setAutoDefault(refuseByDefault);
    }
    // The sheet opens on the button Return answers with, not on the scrolling cards.
    (refuseByDefault ? static_cast<QWidget*>(cancel_) : prominent)->setFocus();
    fitHeight();
}

int PlanSheet::roomAvailable() const {
    // A sheet hangs inside its window; without one it keeps inside the screen.
    if (const QWidget* host = parentWidget() ? parentWidget()->window() : nullptr)
        return std::max(host->height() - 2 * windowMargin, minimumRoom);
    const QScreen* screen = this->screen();
    return screen ? std::max(screen->availableGeometry().height() - 4 * windowMargin, minimumRoom) : 760;
}

void PlanSheet::fitHeight() {
    // As tall as the content at the sheet's width, up to the room there is; beyond that it scrolls.
    const int content = body_->layout()->totalHeightForWidth(sheetWidth) + footer_->sizeHint().height();
    const int room = roomAvailable();
    // A bar only when it is needed: one shown for a moment would narrow the text and stay.
    scroll_->setVerticalScrollBarPolicy(content > room ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setFixedSize(sheetWidth, std::min(content, room));
}

void PlanSheet::showEvent(QShowEvent* event) {
    fitHeight(); // the window has its size by now
    if (QWidget* host = parentWidget() ? parentWidget()->window() : nullptr) host->installEventFilter(this);
    QDialog::showEvent(event);
}

bool PlanSheet::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && parentWidget() && watched == parentWidget()->window()) fitHeight();
    return QDialog::eventFilter(watched, event);
}

QUuid PlanSheet::planId() const {
    return plan_.id;
}

void PlanSheet::reject() {
    answer(false);
}

void PlanSheet::answer(bool yes) {
    if (answered_) return;
    answered_ = true;
    // The callback usually takes the plan out of the store, which closes and deletes this sheet
    // later; it is copied first so nothing of the sheet is needed once it runs.
    const std::function<void(bool)> decide = plan_.decide;
    QDialog::done(yes ? QDialog::Accepted : QDialog::Rejected);
    if (decide) decide(yes);
}

} // namespace kv
