#include "dashboard/plansheet.h"

#include "core/text/text.h"
#include "dashboard/prominentbutton.h"
#include "dashboard/style.h"
#include "dashboard/symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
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
            column->addLayout(
                row(symbolPixmap(QStringLiteral("checkmark.circle.fill"), ui::green(), 16, 2.0), line, ui::primary()));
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

// A scroll area as tall as its content, up to a limit.
class FitScroll : public QScrollArea {
public:
    explicit FitScroll(int maxHeight) : maxHeight_(maxHeight) {}
    QSize sizeHint() const override {
        const QWidget* content = widget();
        if (!content) return QScrollArea::sizeHint();
        const int w = viewport()->width() > 0 ? viewport()->width() : PlanSheet::sheetWidth - 2 * padding;
        const int h =
            content->hasHeightForWidth() ? content->heightForWidth(w) : content->sizeHint().height();
        return QSize(w, std::min(h, maxHeight_));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int maxHeight_;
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

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(padding, padding, padding, padding);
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
                QStringLiteral("Only the items below are deleted. They are removed for good, not moved to the "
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
    auto* scroll = new FitScroll(listMaxHeight);
    scroll->setObjectName(QStringLiteral("planList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(cards);
    scroll->setFixedWidth(sheetWidth - 2 * padding);
    stack->addSpacing(22);
    stack->addWidget(scroll);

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

    stack->addSpacing(28);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    auto* prominent = new ProminentButton;
    prominent->setLabelPixelSize(15);
    // The one step that deletes is never agreed to by Return or Enter: there the refusal is the
    // default, and agreeing takes a click on the red button.
    const bool refuseByDefault = work && plan_.permanent;
    prominent->setDefault(!refuseByDefault);
    prominent->setAutoDefault(!refuseByDefault);
    if (work) {
        cancel_ = new QPushButton(uiText(QStringLiteral("plan.cancel")));
        cancel_->setFont(ui::font(15));
        cancel_->setMinimumHeight(prominent->sizeHint().height());
        cancel_->setDefault(refuseByDefault);
        cancel_->setAutoDefault(refuseByDefault);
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
    stack->addLayout(buttons);
    if (refuseByDefault) cancel_->setFocus();
    // The sheet's height follows its content at its fixed width.
    setFixedSize(sheetWidth, stack->totalHeightForWidth(sheetWidth));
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
