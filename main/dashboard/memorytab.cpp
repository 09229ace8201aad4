/*
 * Draws a page with a gauge, a list of up to ten memory users, an advice card, a button and a
 * note, all filled from a DashStore. The store reports changes by field name, and onField turns
 * each name it knows into refresh calls. The row and advice refreshes go through due, which holds
 * them back while the store is updating until updateFinished runs them. A tap on a row stores its
 * name in sel_, and both highlight and advice then ask chosenLabel, so they agree. The constructor
 * must build every widget before it connects the store and runs the first refreshes, which use
 * them all.
 */
#include "dashboard/memorytab.h"

#include "core/clock.h"
#include "core/globals.h"
#include "core/grouptexts.h"
#include "core/levels.h"
#include "core/snapshot.h"
#include "core/text/text.h"
#include "dashboard/groupicon.h"
#include "dashboard/helpbutton.h"
#include "dashboard/pageparts.h"
#include "dashboard/pagescroll.h"
#include "dashboard/paragraph.h"
#include "dashboard/prominentbutton.h"
#include "dashboard/scoregauge.h"
#include "dashboard/style.h"
#include "dashboard/symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace kv {
namespace {

constexpr int gaugeTextWidth = 270;
constexpr int usersWidth = 480;
// The users column gives way first when the window is at its narrowest.
constexpr int usersMinWidth = 400;
constexpr int explanationMaxWidth = 764;

// Names from the process list are shown as they are.
QLabel* wrappedLabel(const QFont& font, const QColor& color) {
    // The label starts empty and the refresh methods fill it. Plain text format matters here: a
    // name holding angle brackets appears with them instead of being read as markup.
    QLabel* label = plainTextLabel(QString(), font, color, true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// MemoryRow

MemoryRow::MemoryRow(QWidget* parent) : TapRow(parent) {
    // The height stays at the size hint, while spare width goes to the share bar, the one cell in
    // paintEvent without a width of its own.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Copies what paintEvent needs, so the row keeps no reference into the store's list. None of these
// values enters the size hint, so a repaint is enough. The icon is left alone here, as paintEvent
// notices by its key when it must be made again.
void MemoryRow::setRow(const DashRow& row, const LabelPaths& appPaths, const QColor& tint,
                       double physicalMemory) {
    raw_ = row.raw;
    title_ = groupDisplayTitle(row.raw);
    size_ = formatBytes(row.bytes);
    bytes_ = row.bytes;
    physical_ = physicalMemory;
    tint_ = tint;
    appPaths_ = appPaths;
    update();
}

// Both size hints include this width, so the layout has to be told as well as the painter. The
// early return spares a layout pass when a refresh brings the same width again.
void MemoryRow::setTitleWidth(int width) {
    if (width == titleWidth_) return;
    titleWidth_ = width;
    updateGeometry();
    update();
}

// Measures in the font paintEvent uses for titles; a change of size there must be made here and in
// sizeHint too. A widest title of 161 pixels gives 163 with the 2 spare ones, and one of 230 is
// held at 200.
int MemoryRow::titleWidthFor(const QStringList& titles) {
    return textColumnWidth(titles, ui::font(15), titleWidth, titleWidthMax);
}

// The state changes at once and only the colour behind it may lag, so isChosen is right even
// during the animation. The animation finds its target by the property name "highlight", which
// must match the Q_PROPERTY.
void MemoryRow::setChosen(bool chosen, bool animated) {
    chosen_ = chosen;
    const qreal target = chosen ? 1.0 : 0.0;
    if (animated)
        animateSelection(this, "highlight", target);
    else
        setHighlight(target);
}

void MemoryRow::setHighlight(qreal value) {
    highlight_ = value;
    update();
}

// With 4 GB of 16 GB and a bar of 200 the fill is 50. Raising the divisor to at least 1 avoids
// dividing by zero, and the 6 pixel floor keeps a tiny user visible.
qreal MemoryRow::shareFillWidth(qreal barWidth, double bytes, double physicalMemory) {
    const double physical = std::max(physicalMemory, 1.0);
    return std::max(barWidth * std::min(bytes / physical, 1.0), 6.0);
}

// Adds up the cells that paintEvent lays out, with three gaps between four cells and 160 for the
// bar: 20 + 24 + 140 + 64 + 36 + 160 = 444 at the default title width. A change to the cells must
// be made in both places.
QSize MemoryRow::sizeHint() const {
    const int text = QFontMetrics(ui::font(15)).height();
    const int height = 2 * padV + std::max(22, text);
    return QSize(2 * padH + iconCell + titleWidth_ + sizeWidth + 3 * spacing + 160, height);
}

// The same sum with only 40 for the bar: 324 at the default title width and 384 at the widest,
// which still fits in the 400 of usersMinWidth.
QSize MemoryRow::minimumSizeHint() const {
    QSize size = sizeHint();
    size.setWidth(2 * padH + iconCell + titleWidth_ + sizeWidth + 3 * spacing + 40);
    return size;
}

void MemoryRow::paintShareBar(QPainter& painter, qreal x, qreal cy, qreal barWidth, qreal fill,
                              const QColor& tint) {
    QPainterPath track;
    track.addRoundedRect(QRectF(x, cy - 4, barWidth, 8), 4, 4);
    painter.fillPath(track, ui::withAlpha(ui::secondary(), 0.16));
    // The gradient spans the fill and not the track, so even a short bar reaches the full tint at
    // its right end.
    QLinearGradient gradient(QPointF(x, 0), QPointF(x + fill, 0));
    gradient.setColorAt(0, ui::withAlpha(tint, 0.6));
    gradient.setColorAt(1, tint);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(x, cy - 4, fill, 8), 4, 4);
    painter.fillPath(bar, gradient);
}

// Cells are placed from the left by advancing x, the size is placed from the right edge, and the
// bar takes what lies between.
void MemoryRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal h = height();
    const qreal cy = h / 2;
    if (highlight_ > 0) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        // The background fades with highlight_, up to 14 percent tint; halfway through the
        // animation it is 7 percent.
        painter.fillPath(shape, ui::withAlpha(tint_, 0.14 * highlight_));
    }

    qreal x = padH;
    // The key joins everything that can change the icon. The zero characters keep neighbouring
    // parts apart, so "ab" with "c" differs from "a" with "bc". The pixel ratio is included so
    // that a move to a screen of another scale draws the icon afresh.
    const QString key = raw_ + QChar(0) + appPaths_.value(raw_) + QChar(0) + tint_.name(QColor::HexArgb) +
                        QChar(0) + QString::number(devicePixelRatioF());
    if (key != iconKey_) {
        icon_ = groupIcon(raw_, appPaths_, tint_, 16, devicePixelRatioF());
        iconKey_ = key;
    }
    // Positions are in logical pixels, so the pixmap is measured the same way: 32 pixels at ratio
    // 2 count as 16 and sit (24 - 16) / 2 = 4 inside the cell.
    const QSizeF iconSize = icon_.deviceIndependentSize();
    painter.drawPixmap(QPointF(x + (iconCell - iconSize.width()) / 2, cy - iconSize.height() / 2), icon_);
    x += iconCell + spacing;

    const QFont titleFont = ui::font(15);
    painter.setFont(titleFont);
    painter.setPen(ui::primary());
    const QString shown = QFontMetrics(titleFont).elidedText(title_, Qt::ElideRight, titleWidth_);
    painter.drawText(QRectF(x, 0, titleWidth_, h), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     shown);
    x += titleWidth_ + spacing;

    // In a row 480 wide with a 140 title the bar runs from 198 to 480 - 10 - 64 - 12 = 394, so it
    // is 196 wide. The lower bound of 0 covers a row too narrow for its fixed cells.
    const qreal barRight = width() - padH - sizeWidth - spacing;
    const qreal barWidth = std::max<qreal>(0, barRight - x);
    paintShareBar(painter, x, cy, barWidth, shareFillWidth(barWidth, bytes_, physical_), tint_);

    painter.setFont(ui::font(15, QFont::Medium));
    painter.setPen(ui::primary());
    painter.drawText(QRectF(width() - padH - sizeWidth, 0, sizeWidth, h),
                     Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, size_);
}

// ---------------------------------------------------------------------------------------------
// MemoryOverview

MemoryOverview::MemoryOverview(DashStore* store, std::function<void(int)> onAction, QWidget* parent)
    : QWidget(parent), store_(store), onAction_(std::move(onAction)) {
    // Read once and kept, so all later refreshes measure the shares against the same total, which
    // is at least 1.
    physical_ = physicalMemory();
    if (physical_ < 1) physical_ = 1;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Where the tab does not fit (a low window), a visible bar says that there is more below.
    scroll_ = makeScrollArea(this);
    outer->addWidget(scroll_);
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(36, 0, 36, 24);
    col->setSpacing(0);

    topSpace_ = new QWidget;
    // Only a starting height; resizeEvent sets it from the visible height.
    topSpace_->setFixedHeight(16);
    col->addWidget(topSpace_);

    // Gauge and biggest users side by side.
    auto* top = new QHBoxLayout;
    top->setSpacing(44);
    // This stretch and the equal one after the users column keep the pair centred.
    top->addStretch(1);

    auto* gaugeColumn = new QWidget;
    auto* gaugeCol = new QVBoxLayout(gaugeColumn);
    gaugeCol->setContentsMargins(0, 0, 0, 0);
    gaugeCol->setSpacing(14);
    auto* gaugeBox = new QWidget;
    // The box has no layout, so the gauge and its help button are placed by hand. There is an
    // outset on the left, the right and the top, but none below.
    gaugeBox->setFixedSize(ScoreGauge::dial + 2 * ScoreGauge::outset, ScoreGauge::dial + ScoreGauge::outset);
    gauge_ = new ScoreGauge(gaugeBox);
    gauge_->setGeometry(gaugeBox->rect());
    gauge_->setScore(store_->score());
    gauge_->setReboot(store_->rebootNeeded());
    QToolButton* gaugeHelp = helpButton(store_, 0, gaugeBox);
    // The button needs its real size before the move, because its width is subtracted to line up
    // its right edge with that of the dial.
    gaugeHelp->adjustSize();
    gaugeHelp->move(ScoreGauge::outset + ScoreGauge::dial - gaugeHelp->width(), ScoreGauge::outset);
    gaugeCol->addWidget(gaugeBox, 0, Qt::AlignHCenter);
    auto* gaugeText = new QVBoxLayout;
    gaugeText->setSpacing(6);
    largestLine_ = wrappedLabel(ui::font(12, QFont::Medium), ui::primary());
    largestLine_->setObjectName(QStringLiteral("largestLine"));
    // refreshGaugeText works out the label's height from its width, so the width has to be fixed
    // before the first refresh.
    largestLine_->setFixedWidth(gaugeTextWidth);
    tipLine_ = wrappedLabel(ui::font(12), ui::secondary());
    tipLine_->setObjectName(QStringLiteral("tipLine"));
    tipLine_->setFixedWidth(gaugeTextWidth);
    gaugeText->addWidget(largestLine_, 0, Qt::AlignHCenter);
    gaugeText->addWidget(tipLine_, 0, Qt::AlignHCenter);
    gaugeCol->addLayout(gaugeText);
    gaugeColumn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    top->addWidget(gaugeColumn, 0, Qt::AlignVCenter);

    auto* usersColumn = new QWidget;
    usersColumn->setMinimumWidth(usersMinWidth);
    usersColumn->setMaximumWidth(usersWidth);
    usersColumn->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* users = new QVBoxLayout(usersColumn);
    users->setContentsMargins(0, 0, 0, 0);
    users->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    const QString suffix = isKorean() ? QStringLiteral(" (전체 메모리 대비)")
                                      : translate(QStringLiteral(" (share of total memory)"));
    // A paragraph rather than a label: one line while there is room, two when the window is narrow.
    auto* title = new Paragraph;
    title->setObjectName(QStringLiteral("biggestTitle"));
    title->setPixelSize(13);
    title->setColor(ui::secondary());
    title->setRuns({{uiText(QStringLiteral("biggest")) + suffix, QFont::DemiBold}});
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addWidget(helpButton(store_, 2), 0, Qt::AlignVCenter);
    header->addStretch(1);
    users->addLayout(header);
    users->addSpacing(6);
    // Stays empty here; refreshRows adds and removes the row widgets.
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(6);
    users->addLayout(rowsLayout_);
    // The column takes its full width before the space around the two columns grows.
    top->addWidget(usersColumn, 100, Qt::AlignVCenter);
    top->addStretch(1);
    col->addLayout(top);

    col->addSpacing(24);

    // The advice card keeps a minimum height so the button below stays put as its text changes.
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("adviceCard"));
    card->setMinimumHeight(92);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    // When the texts need less than the minimum height, the spare room falls below them.
    cardLayout->setAlignment(Qt::AlignTop);
    checkedRow_ = new QWidget;
    auto* checked = new QHBoxLayout(checkedRow_);
    checked->setContentsMargins(0, 12, 0, 0);
    checked->setSpacing(6);
    checkedIcon_ = new QLabel;
    checkedIcon_->setPixmap(
        symbolPixmap(QStringLiteral("checkmark.circle.fill"), ui::green(), 16, devicePixelRatioF()));
    checked->addStretch(1);
    checked->addWidget(checkedIcon_);
    checked->addWidget(
        plainTextLabel(uiText(QStringLiteral("checked")), ui::font(14, QFont::Medium), ui::secondary()));
    checked->addStretch(1);
    cardLayout->addWidget(checkedRow_);
    advice_ = wrappedLabel(ui::font(16, QFont::Medium), ui::withAlpha(ui::primary(), 0.85));
    advice_->setObjectName(QStringLiteral("adviceLine"));
    advice_->setContentsMargins(0, 14, 0, 0);
    cardLayout->addWidget(advice_);
    explanation_ = new Paragraph;
    explanation_->setObjectName(QStringLiteral("explanationLine"));
    explanation_->setPixelSize(14);
    explanation_->setColor(ui::secondary());
    explanation_->setLineSpacing(3);
    explanation_->setAlignment(Qt::AlignHCenter);
    explanation_->setMaxTextWidth(explanationMaxWidth);
    explanation_->setTopPadding(12);
    cardLayout->addWidget(explanation_);
    col->addWidget(card);

    col->addSpacing(4 + 12);
    button_ = new ProminentButton;
    button_->setObjectName(QStringLiteral("optimizeButton"));
    button_->setMinimumLabelWidth(220);
    connect(button_, &QPushButton::clicked, this, &MemoryOverview::startCheck);
    col->addWidget(button_, 0, Qt::AlignHCenter);

    col->addSpacing(8);
    note_ = wrappedLabel(ui::font(12), ui::secondary());
    note_->setObjectName(QStringLiteral("resultNote"));
    col->addWidget(note_);
    col->addSpacerItem(new QSpacerItem(0, 24, QSizePolicy::Minimum, QSizePolicy::Expanding));
    setScrollContent(scroll_, column);

    // Signals tell only of later changes, so the refreshes below fill the page once from the
    // store's present values.
    connect(store_, &DashStore::fieldChanged, this, &MemoryOverview::onField);
    connect(store_, &DashStore::updateFinished, this, &MemoryOverview::updateFinished);
    refreshRows(); // with the line under the gauge
    refreshAdvice();
    refreshButton();
    refreshNote();
}

// Only listed rows count. With 14 rows and a selection that stands twelfth the answer is 0, the
// first row. sel_ itself is not cleared then, so that user is chosen again once it is back among
// the first ten.
std::optional<qsizetype> MemoryOverview::chosenRowIndex(const QList<DashRow>& rows,
                                                        const std::optional<QString>& sel) {
    const qsizetype listed = std::min<qsizetype>(rows.size(), listedRows);
    if (listed == 0) return std::nullopt;
    if (sel) {
        for (qsizetype i = 0; i < listed; ++i)
            if (rows[i].raw == *sel) return i;
    }
    return 0;
}

// All three names must be the same and not empty, which also rules out a match between blanks
// before anything is read. The hour is strict: 3599 seconds after the check still counts, 3600
// does not.
bool MemoryOverview::optimizedMark(const QString& heroRaw, const QString& chosenLabel,
                                   const QString& checkedRaw, const QDateTime& checkedAt,
                                   const QDateTime& now) {
    if (heroRaw.isEmpty() || chosenLabel != heroRaw || checkedRaw != heroRaw || !checkedAt.isValid())
        return false;
    const double since = (now.toMSecsSinceEpoch() - checkedAt.toMSecsSinceEpoch()) / 1000.0;
    return since < 3600.0;
}

// Without rows the store's biggest user stands in. That name may be empty too, and refreshAdvice
// handles this case.
QString MemoryOverview::chosenLabel() const {
    const QList<DashRow>& rows = store_->rows();
    const auto index = chosenRowIndex(rows, sel_);
    return index ? rows[*index].raw : store_->heroRaw();
}

// isHidden reports the widget's own state. isVisible would also be false whenever the page around
// it is not on screen, and these getters would then give wrong answers.
bool MemoryOverview::showsOptimizedMark() const {
    return !checkedRow_->isHidden();
}
QString MemoryOverview::adviceText() const {
    return advice_->isHidden() ? QString() : advice_->text();
}
QString MemoryOverview::explanationText() const {
    return explanation_->isHidden() ? QString() : explanation_->text();
}
QString MemoryOverview::noteText() const {
    return note_->text();
}

// Rows, button and result note share this colour, which is why a new score refreshes all three.
QColor MemoryOverview::tint() const {
    return ScoreGauge::color(store_->score());
}

// The phase leaves 0 before the callback runs, so a second call in the meantime stops at the first
// line. The old result is cleared so that it does not stand beside a running check. Nothing in
// this class returns the phase to 0.
void MemoryOverview::startCheck() {
    if (store_->phase() != 0) return;
    store_->setPhase(1);
    store_->setResultNote(QString());
    if (onAction_) onAction_(9);
}

// Maps a field to the parts that read it; names not listed are ignored. Anything new that a
// refresh method reads from the store needs its field added here, or the page goes stale.
void MemoryOverview::onField(const QString& name) {
    if (name == u"score") {
        gauge_->setScore(store_->score());
        due(rowsDue_, &MemoryOverview::refreshRows);
        refreshButton();
        refreshNote();
    } else if (name == u"rebootNeeded") {
        gauge_->setReboot(store_->rebootNeeded());
    } else if (name == u"heroRaw" || name == u"heroBytes") {
        // The advice depends on heroRaw as well: the optimized mark compares with it, and
        // chosenLabel falls back on it.
        refreshGaugeText();
        due(adviceDue_, &MemoryOverview::refreshAdvice);
    } else if (name == u"dontKind") {
        refreshGaugeText();
    } else if (name == u"rows" || name == u"appPaths") {
        // refreshRows renews the gauge text itself. The advice follows because a new list can
        // change which row counts as chosen.
        due(rowsDue_, &MemoryOverview::refreshRows);
        due(adviceDue_, &MemoryOverview::refreshAdvice);
    } else if (name == u"phase") {
        refreshButton();
    } else if (name == u"resultNote") {
        refreshNote();
    } else if (name == u"checkedRaw" || name == u"checkedAt") {
        due(adviceDue_, &MemoryOverview::refreshAdvice);
    }
}

// Within an update of the store the rows and the advice are laid out once, at its end.
void MemoryOverview::due(bool& flag, void (MemoryOverview::*refresh)()) {
    // The flag only remembers that a refresh is wanted, so rows, appPaths and score changing in
    // one update lead to a single refreshRows.
    if (store_->updating())
        flag = true;
    else
        (this->*refresh)();
}

void MemoryOverview::updateFinished() {
    // Each flag is cleared before its refresh runs, so a request made during the refresh is kept
    // and not wiped afterwards.
    if (std::exchange(rowsDue_, false)) refreshRows();
    if (std::exchange(adviceDue_, false)) refreshAdvice();
}

void MemoryOverview::refreshGaugeText() {
    // The line names what the list beside it shows: its biggest user that is not the background
    // lump, else the lump itself (all that was read may be background programs), and only while
    // nothing is listed the store's biggest user, which may be none yet.
    const QList<DashRow>& rows = store_->rows();
    const auto named = std::find_if(rows.cbegin(), rows.cend(),
                                    [](const DashRow& r) { return r.raw != backgroundProgramsLabel; });
    // Points into the store's own list, so it is used at once and not kept.
    const DashRow* shown = named != rows.cend() ? &*named : rows.isEmpty() ? nullptr : &rows.first();
    largestLine_->setText(shown ? largestAppLine(shown->raw, shown->bytes)
                                : largestAppLine(store_->heroRaw(), store_->heroBytes()));
    tipLine_->setText(dontTip(store_->dontKind()));
    // A wrapped label of fixed width asks the layout for the height of its one-line hint; its
    // second line (a long name, a longer language) would be cut without the height it needs.
    for (QLabel* line : {largestLine_, tipLine_})
        line->setMinimumHeight(line->heightForWidth(line->width()));
}

// Widgets are reused by position: widget i shows row i, whichever user that is now. Going from ten
// rows to seven drops the last three and rebinds the rest.
void MemoryOverview::refreshRows() {
    ++rowLayouts_;
    refreshGaugeText();
    const QList<DashRow>& rows = store_->rows();
    const qsizetype listed = std::min<qsizetype>(rows.size(), listedRows);
    // Rows that are no longer needed go later, never inside a handler that may still run on them.
    while (rowWidgets_.size() > listed)
        dropLater(rowsLayout_, rowWidgets_.takeLast());
    while (rowWidgets_.size() < listed) {
        auto* row = new MemoryRow;
        row->setObjectName(QStringLiteral("memoryRow"));
        connect(row, &MemoryRow::tapped, this, &MemoryOverview::choose);
        // The row is made without a parent; adding it to the layout gives it one, and with it an
        // owner.
        rowsLayout_->addWidget(row);
        rowWidgets_.append(row);
    }
    const QColor color = tint();
    QStringList titles;
    for (qsizetype i = 0; i < listed; ++i)
        titles << groupDisplayTitle(rows[i].raw);
    // One width for all rows makes every bar start at the same x, so the shares can be compared by
    // eye.
    const int titleWidth = MemoryRow::titleWidthFor(titles);
    for (qsizetype i = 0; i < listed; ++i) {
        rowWidgets_[i]->setTitleWidth(titleWidth);
        rowWidgets_[i]->setRow(rows[i], store_->appPaths(), color, physical_);
    }
    // A reused widget still carries the chosen state of its former user, so the state is set again
    // for every row, without a fade that would suggest a tap.
    refreshChosen(false);
}

void MemoryOverview::refreshChosen(bool animated) {
    const QString label = chosenLabel();
    for (MemoryRow* row : std::as_const(rowWidgets_)) {
        const bool chosen = row->raw() == label;
        // With animation only rows whose state changes are touched, so the others do not start a
        // fade. Without it every row is set, which brings each highlight to its end value.
        if (chosen != row->isChosen() || !animated) row->setChosen(chosen, animated);
    }
}

void MemoryOverview::choose(const QString& raw) {
    // The name is kept and not the position, so the choice follows the user when the list is
    // sorted anew.
    sel_ = raw;
    refreshChosen(true);
    refreshAdvice();
}

void MemoryOverview::refreshAdvice() {
    const QString label = chosenLabel();
    const bool mark =
        optimizedMark(store_->heroRaw(), label, store_->checkedRaw(), store_->checkedAt(), Clock::nowDate());
    // Either the mark shows alone, or the explanation shows with the advice above it, or, with no
    // name at all, the card is empty but keeps its height.
    checkedRow_->setVisible(mark);
    // Already checked, or nothing read yet (no name to explain): no advice, no explanation.
    if (mark || label.isEmpty()) {
        advice_->hide();
        explanation_->hide();
        return;
    }
    const QString advice = groupAdvice(label);
    advice_->setText(advice);
    // A group without advice hides this line, so its top margin leaves no gap above the
    // explanation.
    advice_->setVisible(!advice.isEmpty());
    // The name takes the colon as each language writes it (French with a no-break space before it).
    explanation_->setRuns({{groupDisplayTitle(label) + translate(QStringLiteral(": ")), QFont::DemiBold},
                           {groupExplanation(label), QFont::Normal}});
    explanation_->show();
}

// Only phase 0 enables the button. Phase 1 has its own text, and any other value shows the text
// for running work.
void MemoryOverview::refreshButton() {
    const int phase = store_->phase();
    button_->setTint(tint());
    button_->setEnabled(phase == 0);
    button_->setBusy(phase != 0);
    const char* key = phase == 0 ? "action.free" : phase == 1 ? "work.calc" : "work.run";
    button_->setText(uiText(QString::fromLatin1(key)));
}

// The standing hint is shown in the secondary colour and a result in the tint. The colour is set
// in both branches because the label keeps the one it had before.
void MemoryOverview::refreshNote() {
    const QString note = store_->resultNote();
    if (note.isEmpty()) {
        note_->setText(uiText(QStringLiteral("action.free.sub")));
        ui::setTextColor(note_, ui::secondary());
    } else {
        note_->setText(note);
        ui::setTextColor(note_, tint());
    }
}

void MemoryOverview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The space is 8 percent of the visible height but at least 16: a viewport of 600 gives 48,
    // one of 150 would give 12 and gets 16.
    topSpace_->setFixedHeight(std::max(qRound(scroll_->viewport()->height() * 0.08), 16));
}

} // namespace kv
