/*
 * Builds the page that lists past cleanups and charts the recorded samples. A change of the
 * store's history or cleanup log leads through onField to rebuild, which replaces the whole
 * content widget instead of updating parts of it. rebuild places the log card first, whose table
 * gets its cell texts from the static helpers dateText, workText and delta, and then one
 * TrendChart card per measure or a text when there are too few samples. The view keeps only the
 * store, the scroll column and the current content between rebuilds.
 */
#include "dashboard/historypage.h"

#include "core/history.h"
#include "core/levels.h"
#include "core/text/text.h"
#include "dashboard/card.h"
#include "dashboard/historycharts.h"
#include "dashboard/pageparts.h"
#include "dashboard/pagescroll.h"
#include "dashboard/style.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kv {
namespace {

// A one-line label that shrinks its font down to 0.7 of its size before it would be cut.
class FitLabel : public QLabel {
public:
    FitLabel(const QString& text, qreal pixelSize) : pixelSize_(pixelSize) {
        setTextFormat(Qt::PlainText);
        setText(text);
        setFont(ui::font(pixelSize_));
    }
    // The width is measured at 0.7 of the full size, which lets a layout squeeze the label that
    // far; with QLabel's own hint the column could not become narrow enough for the shrinking to
    // start.
    QSize minimumSizeHint() const override {
        const QFontMetrics small(ui::font(pixelSize_ * 0.7));
        return QSize(small.horizontalAdvance(text()) + 2, QFontMetrics(font()).height());
    }
    // Measured with the full-size font, not the one now set. Otherwise a label that had shrunk
    // would ask only for its small width and might never grow back.
    QSize sizeHint() const override {
        const QFontMetrics full(ui::font(pixelSize_));
        return QSize(full.horizontalAdvance(text()) + 2, full.height());
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        const qreal need = QFontMetrics(ui::font(pixelSize_)).horizontalAdvance(text()) + 2;
        // Text that needs 200 pixels gets scale 0.8 in a width of 160, so a size of 12 becomes
        // 9.6. A width of 100 would give 0.5 but stops at 0.7, and any width of 200 or more keeps
        // the full size.
        const qreal scale = std::clamp(width() / std::max(need, 1.0), 0.7, 1.0);
        setFont(ui::font(pixelSize_ * scale));
    }

private:
    // The full size, which stays unchanged: each resize scales from it, so repeated resizing does
    // not add up.
    qreal pixelSize_;
};

QFrame* divider() {
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed); // spans the grid, never widens it
    // Without this the palette's Window colour set below would not be painted, and the line would
    // be invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ui::withAlpha(ui::primary(), 0.1));
    line->setPalette(palette);
    return line;
}

// One kind of cleanup work: how workText recognises it in a record, and the Korean and English
// names it then shows.
struct Kind {
    QString word;    // the plan word of newer records
    QString marker;  // the Korean word of older records' notes
    QString marker2; // a second marker of the same kind
    const char* ko;
    const char* en;
};

// Made on first use and shared afterwards. The order here is the order in which workText names the
// kinds, whatever order the record has them in.
const QList<Kind>& kinds() {
    static const QList<Kind> all{
        {cleanupPlanSims, QStringLiteral("시뮬레이터"), {}, "시뮬레이터", KV_EN_C("Simulator")},
        {cleanupPlanProcs, QStringLiteral("빌드"), {}, "빌드 도구", KV_EN_C("Build tools")},
        {cleanupPlanStorage, QStringLiteral("저장 공간"), {}, "저장 공간", KV_EN_C("Storage")},
        {cleanupPlanDevs, QStringLiteral("Gradle"), QStringLiteral("에뮬"), "Gradle·에뮬레이터",
         KV_EN_C("Gradle, emulator")},
        {cleanupPlanTrash, QStringLiteral("휴지통 비우기"), {}, "휴지통", KV_EN_C("Trash")},
    };
    return all;
}

} // namespace

// The store must not be null, since both the connection and the first rebuild use it at once. The
// scroll column has to exist before rebuild, which adds the content to it.
HistoryView::HistoryView(DashStore* store, QWidget* parent) : QWidget(parent), store_(store) {
    column_ = makePageScroll(this, QMargins(30, 30, 30, 30), 0).column;

    connect(store_, &DashStore::fieldChanged, this, &HistoryView::onField);
    rebuild();
}

// Other fields of the store are ignored, so their changes do not tear down and redraw the page.
void HistoryView::onField(const QString& name) {
    if (name == u"history" || name == u"cleanLog") rebuild();
}

QString HistoryView::workText(const CleanRec& rec) {
    QStringList names;
    for (const Kind& kind : kinds()) {
        // Plan words, when a record has them, decide alone and the note is not searched. The check
        // for an empty marker2 is needed because every string contains the empty string; without
        // it each older record would match all the kinds that have no second marker.
        const bool did = !rec.plans.isEmpty()
                             ? rec.plans.contains(kind.word)
                             : rec.note.contains(kind.marker) ||
                                   (!kind.marker2.isEmpty() && rec.note.contains(kind.marker2));
        if (did) names << L(QString::fromUtf8(kind.ko), QString::fromUtf8(kind.en));
    }
    // A record that matches no kind shows its note unchanged, which may be empty.
    return names.isEmpty() ? rec.note : names.join(QStringLiteral(" · "));
}

QString HistoryView::dateText(const QDateTime& date) {
    const HistoryDateFormat format = historyDateFormat(currentLanguage());
    return format.locale.toString(date.toLocalTime(), format.dayTime);
}

// Takes both values in bytes. goodWhenDown tells which direction is an improvement: true for swap
// and compressed memory, false for free disk space.
HistoryView::Delta HistoryView::delta(std::optional<double> before, double to, bool goodWhenDown) {
    Delta out;
    if (!before) {
        out.main = formatBytes(to);
        out.color = ui::primary();
        out.single = true;
        return out;
    }
    const double from = *before;
    const double d = to - from;
    // A difference of 30,000,000 bytes shows the dash, while one of exactly 50,000,000 already
    // counts as a change. The from-to line is filled in either way.
    if (std::abs(d) < noiseBytes) {
        out.main = QStringLiteral("\u2014");
        out.color = ui::secondary();
    } else {
        // The sign is written here and formatBytes gets the absolute amount, so the minus is the
        // typographic one and cannot appear twice.
        out.main = (d >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + formatBytes(std::abs(d));
        // With from at 3 GB and to at 1 GB, d is negative: green for swap, orange for free disk
        // space.
        const bool good = goodWhenDown ? d <= 0 : d >= 0;
        out.color = good ? ui::green() : ui::orange();
    }
    out.fromTo = formatBytes(from) + QStringLiteral(" → ") + formatBytes(to);
    return out;
}

// The page is made anew when the store's lists change; the old one may be in the middle of a
// paint or a handler, so it leaves now and is deleted afterwards.
void HistoryView::rebuild() {
    if (content_) {
        column_->removeWidget(content_);
        // deleteLater runs only once control is back in the event loop, and until then the old
        // content is still a child of the page; hiding it keeps it from showing along with the new
        // one.
        content_->hide();
        content_->deleteLater();
    }
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("historyContent"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    col->addWidget(
        plainTextLabel(uiText(QStringLiteral("hist.title")), ui::font(26, QFont::Bold, true), ui::primary()));
    auto* logHeading =
        plainTextLabel(L(QStringLiteral("최적화 이력"), QStringLiteral("Optimization history")),
                       ui::font(18, QFont::DemiBold), ui::primary());
    logHeading->setContentsMargins(0, 6, 0, 0);
    col->addWidget(logHeading);
    col->addWidget(logCard());
    auto* trendHeading = plainTextLabel(L(QStringLiteral("추이"), QStringLiteral("Trends")),
                                        ui::font(18, QFont::DemiBold), ui::primary());
    trendHeading->setContentsMargins(0, 14, 0, 0);
    col->addWidget(trendHeading);

    const QList<HistPoint>& points = store_->history();
    // At least three samples are needed, which is also the fewest for which monotoneCurve computes
    // a curve; below that one text stands in for all the charts.
    if (points.size() > 2) {
        struct Trend {
            const char* key;
            const char* ko;
            const char* en;
            // A pointer to the HistPoint field to chart, so that one loop can build the card of
            // each measure.
            double HistPoint::*value;
            QColor color;
        };
        const Trend trends[] = {
            {"hist.swap",
             "메모리가 모자랄 때 디스크를 임시 메모리로 빌려 쓴 양입니다. 높으면 메모리가 부족했다는 뜻이고 "
             "앱이 "
             "느려집니다. 낮을수록 좋습니다.",
             KV_EN_C("Disk space borrowed as temporary memory when RAM runs short. High means memory was "
                     "short and "
                     "apps "
                     "slow down. Lower is better."),
             &HistPoint::swapGB, ui::purple()},
            {"hist.comp",
             "메모리를 아끼려고 눌러서 담아 둔 데이터의 양입니다. 높으면 메모리가 빠듯해 맥이 압축에 애쓰고 "
             "있다는 "
             "뜻입니다. 낮을수록 여유롭습니다.",
             KV_EN_C(
                 "Data squeezed to save RAM. High means the Mac is working to make room. Lower means more "
                 "breathing "
                 "room."),
             &HistPoint::compGB, ui::teal()},
            {"hist.disk",
             "저장공간에 남은 빈 용량입니다. 높을수록 좋습니다. 너무 낮으면 스왑을 쓸 자리도 없어 맥 전체가 "
             "느려집니다.",
             KV_EN_C("Free storage left. Higher is better. When too low there is no room for swap and the "
                     "whole Mac "
                     "slows "
                     "down."),
             &HistPoint::diskGB, ui::blue()},
        };
        for (const Trend& trend : trends) {
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(10);
            layout->addWidget(plainTextLabel(uiText(QString::fromLatin1(trend.key)),
                                             ui::font(14, QFont::DemiBold), ui::primary()));
            layout->addWidget(plainTextLabel(L(QString::fromUtf8(trend.ko), QString::fromUtf8(trend.en)),
                                             ui::font(13), ui::secondary(), true));
            // The lambda captures this copy by value, so it does not depend on the trends array.
            // TrendChart calls it only in its constructor.
            const auto member = trend.value;
            auto* chart = new TrendChart(
                points, [member](const HistPoint& p) { return p.*member; }, trend.color);
            chart->setObjectName(QStringLiteral("trendChart"));
            layout->addWidget(chart);
            auto* card = new Card;
            card->body()->setAlignment(Qt::AlignTop);
            card->body()->addWidget(box);
            col->addWidget(card);
        }
    } else {
        auto* empty =
            plainTextLabel(uiText(QStringLiteral("hist.empty")), ui::font(14), ui::secondary(), true);
        empty->setObjectName(QStringLiteral("historyEmpty"));
        col->addWidget(empty);
    }
    // Takes up the spare height, so the cards stay at the top of a tall window.
    col->addStretch(1);
    column_->addWidget(content);
    // Remembered for the next rebuild, which removes exactly this widget. As a QPointer it turns
    // null by itself if the widget is deleted first.
    content_ = content;
}

// Called anew by each rebuild, so the card switches from the text to the table when the first
// record arrives.
QWidget* HistoryView::logCard() {
    auto* card = new Card;
    card->setObjectName(QStringLiteral("logCard"));
    card->body()->setAlignment(Qt::AlignTop); // full width, so wrapped text gets the height it needs
    if (store_->cleanLog().isEmpty()) {
        auto* empty = plainTextLabel(
            L(QStringLiteral("아직 최적화한 기록이 없습니다. 개요 화면의 「최적화」를 누르면 여기에 "
                             "전후 변화가 남습니다."),
              QStringLiteral("No optimization yet. After you press Optimize on the Overview, the "
                             "before and after appear here.")),
            ui::font(15), ui::secondary(), true);
        empty->setObjectName(QStringLiteral("logEmpty"));
        card->body()->addWidget(empty);
    } else {
        card->body()->addWidget(logTable());
    }
    return card;
}

// Lays out the header in row 0 and a divider in row 1, then two rows per record: the first record
// takes row 2 and its divider row 3, the second rows 4 and 5. Records appear in the order the
// store gives them.
QWidget* HistoryView::logTable() {
    auto* table = new QWidget;
    table->setObjectName(QStringLiteral("logTable"));
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(18);
    // The rows get their distance from the 14 pixel margins of the cells, so the dividers sit
    // directly between them.
    grid->setVerticalSpacing(0);
    const QStringList headers{L(QStringLiteral("일시"), QStringLiteral("When")),
                              L(QStringLiteral("한 일"), QStringLiteral("What")),
                              L(QStringLiteral("스왑"), QStringLiteral("Swap")),
                              L(QStringLiteral("압축 메모리"), QStringLiteral("Compressed")),
                              L(QStringLiteral("디스크 여유"), QStringLiteral("Disk free"))};
    for (int c = 0; c < headers.size(); ++c) {
        auto* head = plainTextLabel(headers[c], ui::font(13, QFont::DemiBold), ui::secondary());
        head->setAlignment(c < 2 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        head->setContentsMargins(0, 0, 0, 10);
        grid->addWidget(head, 0, c);
    }
    // The stretches add up to 16, so spare width goes 4/16 to the column of work done, whose text
    // can wrap, and 3/16 to each other column.
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 4);
    for (int c = 2; c < 5; ++c)
        grid->setColumnStretch(c, 3);
    int r = 1;
    grid->addWidget(divider(), r++, 0, 1, 5);
    for (const CleanRec& rec : store_->cleanLog()) {
        auto* when = plainTextLabel(dateText(rec.date), ui::font(15, QFont::Medium), ui::primary());
        when->setObjectName(QStringLiteral("logWhen"));
        when->setContentsMargins(0, 14, 0, 14);
        grid->addWidget(when, r, 0, Qt::AlignLeft | Qt::AlignVCenter);
        auto* what = plainTextLabel(workText(rec), ui::font(15), ui::secondary(), true);
        what->setObjectName(QStringLiteral("logWhat"));
        what->setContentsMargins(0, 14, 0, 14);
        // Only vertical alignment is given, so the label fills the column's width and wraps within
        // it; a horizontal flag would hold it to its own preferred width.
        grid->addWidget(what, r, 1, Qt::AlignVCenter);
        // The order must match the headers of columns 2 to 4, because the loop below places cell c
        // in column 2 + c.
        const Delta cells[] = {delta(rec.swapFrom, rec.swapTo, true), delta(rec.compFrom, rec.compTo, true),
                               delta(rec.diskFrom, rec.diskTo, false)};
        for (int c = 0; c < 3; ++c) {
            const Delta& cell = cells[c];
            auto* box = new QWidget;
            box->setObjectName(QStringLiteral("deltaCell"));
            auto* stack = new QVBoxLayout(box);
            stack->setContentsMargins(0, 14, 0, 14);
            stack->setSpacing(3);
            auto* main = plainTextLabel(
                cell.main, ui::font(cell.single ? 17 : 18, cell.single ? QFont::DemiBold : QFont::Bold, true),
                cell.color);
            main->setObjectName(QStringLiteral("deltaMain"));
            stack->addWidget(main, 0, Qt::AlignHCenter);
            // Without a before value there is no from-to line, and the lone value is set slightly
            // smaller and lighter than a change.
            if (!cell.single) {
                auto* fromTo = new FitLabel(cell.fromTo, 12);
                fromTo->setObjectName(QStringLiteral("deltaFromTo"));
                fromTo->setAlignment(Qt::AlignCenter);
                ui::setTextColor(fromTo, ui::secondary());
                // Added without an alignment, unlike the main line, so the label takes the full
                // width of the cell and its resizeEvent can fit the font to it; the text is
                // centred by the label itself.
                stack->addWidget(fromTo);
            }
            grid->addWidget(box, r, 2 + c);
        }
        ++r;
        grid->addWidget(divider(), r++, 0, 1, 5);
    }
    return table;
}

} // namespace kv
