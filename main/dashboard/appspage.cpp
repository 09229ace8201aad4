/*
 * Shows the programs that use memory as rows with a share bar; a tapped row opens to an
 * explanation and its processes. AppsView holds the selection, the fold state and the quit notes,
 * and rebuild makes the row widgets anew from these and the store, so state kept in a row widget
 * would be lost at the next refresh. An End button leads through the event loop to confirmQuit,
 * whose background result returns as a note under the process.
 */
#include "dashboard/appspage.h"

#include "core/endprocess.h"
#include "core/grouptexts.h"
#include "core/handback.h"
#include "core/levels.h"
#include "core/snapshot.h"
#include "core/text/text.h"
#include "dashboard/card.h"
#include "dashboard/dashhooks.h"
#include "dashboard/groupicon.h"
#include "dashboard/memorytab.h"
#include "dashboard/pageparts.h"
#include "dashboard/pagescroll.h"
#include "dashboard/style.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <utility>

namespace kv {
namespace {

// Names the controls of the rows across a rebuild, so the focus finds its way back.
const char* const focusKeyProperty = "kvFocusKey";

QString genericExplanation() {
    return L(QStringLiteral(
                 "지금 메모리를 쓰고 있는 프로그램입니다. 쓰고 있지 않다면 종료해도 됩니다. 저장하지 않은 "
                 "작업이 있는지 먼저 확인하세요."),
             QStringLiteral(
                 "A program using memory right now. If you are not using it, you can quit it. Check for "
                 "unsaved work first."));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// AppsHeader

AppsHeader::AppsHeader(const DashRow& row, const LabelPaths& appPaths, const QColor& tint, double memoryTotal,
                       bool selected, QWidget* parent)
    : TapRow(parent), title_(groupDisplayTitle(row.raw)), size_(formatBytes(row.bytes)), bytes_(row.bytes),
      total_(std::max(memoryTotal, 1.0)), tint_(tint), selected_(selected) {
    raw_ = row.raw;
    setObjectName(QStringLiteral("programHeader"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    appIcon_ = appPaths.contains(row.raw);
    icon_ = groupIcon(row.raw, appPaths, tint, 18, devicePixelRatioF());
}

// sizeHint counts titleWidth_, so a new width has to reach the layout (updateGeometry) as well as
// the painting (update).
void AppsHeader::setTitleWidth(int width) {
    if (width == titleWidth_) return;
    titleWidth_ = width;
    updateGeometry();
    update();
}

// Measured in DemiBold, the font of a selected header, so the column already allows for the
// heavier title when a row is opened. rebuild passes the titles of all rows and gives each header
// the same result, which lines the bars up.
int AppsHeader::titleWidthFor(const QStringList& titles) {
    return textColumnWidth(titles, ui::font(14, QFont::DemiBold), titleWidth, titleWidthMax);
}

// The column, or less where the header is too narrow to give the bar its least width.
int AppsHeader::titleRoom() const {
    // The three gaps lie between icon, title, bar and size. If titleWidth_ is 200 but only 150
    // remain after the other parts and barMinWidth, the title gets 150 and is elided, and the bar
    // keeps its least width.
    return std::max(0, std::min(titleWidth_, width() - iconCell - sizeWidth - 3 * spacing - barMinWidth));
}

QFont AppsHeader::titleFont() const {
    return ui::font(14, selected_ ? QFont::DemiBold : QFont::Normal);
}

QString AppsHeader::shownTitle() const {
    return QFontMetrics(titleFont()).elidedText(title_, Qt::ElideRight, titleRoom());
}

qreal AppsHeader::barWidth() const {
    // The bar takes what the title leaves. titleRoom has already set barMinWidth aside, so the bar
    // falls below it only once the title is down to 0.
    return std::max(0, width() - iconCell - titleRoom() - sizeWidth - 3 * spacing);
}

qreal AppsHeader::fillWidth(qreal barWidth) const {
    return MemoryRow::shareFillWidth(barWidth, bytes_, total_);
}

QSize AppsHeader::sizeHint() const {
    // The hint asks for the column in use, titleWidth_, and 200 for the bar. The minimum below
    // counts the constant titleWidth instead, so a column widened for long titles does not stop
    // the window from narrowing; titleRoom then cuts the title.
    return QSize(iconCell + titleWidth_ + sizeWidth + 3 * spacing + 200, 28);
}

QSize AppsHeader::minimumSizeHint() const {
    return QSize(iconCell + titleWidth + sizeWidth + 3 * spacing + barMinWidth, 28);
}

void AppsHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal h = height();
    const qreal cy = h / 2;
    const QSizeF iconSize = icon_.deviceIndependentSize();
    painter.drawPixmap(QPointF((iconCell - iconSize.width()) / 2, cy - iconSize.height() / 2), icon_);
    qreal x = iconCell + spacing;

    const int room = titleRoom();
    painter.setFont(titleFont());
    painter.setPen(ui::primary());
    painter.drawText(QRectF(x, 0, room, h), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     shownTitle());
    x += room + spacing;

    // While there is room, x is now iconCell + room + 2 * spacing, so the bar ends one spacing
    // before the size column. This holds because room and bar come from the same two functions;
    // change the gaps there and here together.
    const qreal bar = barWidth();
    MemoryRow::paintShareBar(painter, x, cy, bar, fillWidth(bar), tint_);

    painter.setFont(ui::font(14, QFont::Medium));
    painter.setPen(ui::primary());
    painter.drawText(QRectF(width() - sizeWidth, 0, sizeWidth, h),
                     Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, size_);
}

// ---------------------------------------------------------------------------------------------
// AppsView

AppsView::AppsView(DashStore* store, QWidget* parent) : QWidget(parent), store_(store) {
    memoryTotal_ = std::max(physicalMemory(), 1.0);

    QVBoxLayout* col = makePageScroll(this, QMargins(48, 48, 48, 48), 16).column;
    auto* title =
        plainTextLabel(uiText(QStringLiteral("apps.title")), ui::font(26, QFont::Bold), ui::primary());
    title->setObjectName(QStringLiteral("title"));
    col->addWidget(title);
    const QString total = formatBytes(physicalMemory());
    auto* note = plainTextLabel(
        isKorean()
            ? QStringLiteral("메모리를 쓰는 프로그램을 모두 보여 드립니다. 막대는 전체 메모리(") + total +
                  QStringLiteral(") 대비 비율입니다. 이름을 누르면 설명이 나옵니다.")
            : localizedFormat(QStringLiteral("Every program using memory is listed. Bars show the share of "
                                             "total memory (%@). Tap a name for details."),
                              total),
        ui::font(13), ui::secondary(), true);
    note->setObjectName(QStringLiteral("note"));
    col->addWidget(note);
    auto* card = new Card;
    card->body()->setAlignment(Qt::AlignTop);
    cardBody_ = card->body();
    col->addWidget(card);
    col->addStretch(1);

    connect(store_, &DashStore::fieldChanged, this, &AppsView::onField);
    // The flag is cleared as it is read. An update that changes all three watched fields sets it
    // three times and rebuilds once; an update that touches none of them rebuilds nothing.
    connect(store_, &DashStore::updateFinished, this, [this] {
        if (std::exchange(rebuildDue_, false)) rebuild();
    });
    rebuild();
}

// A measurement sets the rows, the level and the app paths in one update: the rows are made once,
// at its end.
void AppsView::onField(const QString& name) {
    // These are the store fields rebuild reads: rows for the content, levelRaw for the bar colour,
    // appPaths for the icons. A further field used in the rows has to be added here, or its
    // changes stay unseen until another rebuild.
    if (name != u"rows" && name != u"levelRaw" && name != u"appPaths") return;
    if (store_->updating())
        rebuildDue_ = true;
    else
        rebuild();
}

QString AppsView::explanationFor(const QString& raw, qsizetype position) {
    // The fallback is recognised by its text: if the answer equals the one for "__none__", the
    // label has no explanation of its own. A label with its own keeps it at every position.
    const QString e = groupExplanation(raw);
    // The explanation of a label without its own speaks of the biggest user: true of the first row only.
    if (position > 0 && e == groupExplanation(QStringLiteral("__none__"))) return genericExplanation();
    return e;
}

std::optional<QString> AppsView::quitNote(const DashProc& proc) const {
    // confirmQuit makes its key with the same keyOf, so a note finds its process again in rows
    // built later.
    const auto it = quitNote_.constFind(keyOf(proc));
    if (it == quitNote_.constEnd()) return std::nullopt;
    return *it;
}

// At most one label is selected; tapping it again closes it. sel_ holds the label, not the
// position, so the row stays open when a refresh reorders the list. showAllProcs_ is left alone,
// so the next program opened is folded or unfolded like the last.
void AppsView::toggleSelection(const QString& raw) {
    if (sel_ == raw)
        sel_.reset();
    else
        sel_ = raw;
    rebuild();
}

// A second note for the same process replaces the first. The notes are not a store field, so no
// signal announces them and the rebuild is called directly.
void AppsView::setQuitNote(const ProcKey& key, const QString& note) {
    quitNote_.insert(key, note);
    rebuild();
}

// The rows are made anew from the store. The old ones may be running the handler that led here
// (a tap, the fold button), so they leave the screen now and are deleted afterwards.
void AppsView::rebuild() {
    // The control that has the focus is made anew too: its counterpart takes the focus over, so a
    // refresh or a row opened with the keyboard leaves the keyboard where it was.
    QString focusedKey;
    // The focus has to be read before dropLater takes the old rows off the screen, since a hidden
    // control loses it. Focus elsewhere leaves the key empty and is not moved at the end.
    const QWidget* focused = QApplication::focusWidget();
    if (rowsBox_ && focused && rowsBox_->isAncestorOf(focused))
        focusedKey = focused->property(focusKeyProperty).toString();
    if (rowsBox_) dropLater(cardBody_, rowsBox_);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("rows"));
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(18);
    const QColor tint = ui::levelColor(static_cast<Level>(store_->levelRaw()));
    const QList<DashRow>& all = store_->rows();
    QStringList titles;
    for (const DashRow& row : all)
        titles << groupDisplayTitle(row.raw);
    const int titleWidth = AppsHeader::titleWidthFor(titles);
    for (qsizetype i = 0; i < all.size(); ++i)
        rows->addWidget(programRow(all[i], i, tint, titleWidth));
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    cardBody_->addWidget(box);
    rowsBox_ = box;
    if (focusedKey.isEmpty()) return;
    // The first control with the same key takes the focus. If the process has ended or its row is
    // gone, none matches and no focus is set.
    for (QWidget* w : box->findChildren<QWidget*>())
        if (w->property(focusKeyProperty).toString() == focusedKey) {
            w->setFocus(Qt::OtherFocusReason);
            break;
        }
}

QWidget* AppsView::programRow(const DashRow& row, qsizetype position, const QColor& tint, int titleWidth) {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("programRow"));
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // An empty sel_ equals no label, so all rows are then closed. The panel is built for the open
    // row alone.
    const bool open = sel_ == row.raw;
    auto* header = new AppsHeader(row, store_->appPaths(), tint, memoryTotal_, open);
    header->setTitleWidth(titleWidth);
    header->setProperty(focusKeyProperty, QStringLiteral("row ") + row.raw);
    connect(header, &AppsHeader::tapped, this, &AppsView::toggleSelection);
    layout->addWidget(header);
    if (open) layout->addWidget(detailPanel(row, position));
    return widget;
}

QWidget* AppsView::detailPanel(const DashRow& row, qsizetype position) {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("detailPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(40, 0, 0, 0);
    layout->setSpacing(6);
    auto* explanation =
        plainTextLabel(explanationFor(row.raw, position), ui::font(13), ui::secondary(), true);
    explanation->setObjectName(QStringLiteral("explanation"));
    layout->addWidget(explanation);
    const QString advice = groupAdvice(row.raw);
    if (!advice.isEmpty()) {
        auto* label = plainTextLabel(advice, ui::font(13, QFont::Medium), ui::primary(), true);
        label->setObjectName(QStringLiteral("advice"));
        layout->addWidget(label);
    }
    auto* count = plainTextLabel(isKorean() ? QStringLiteral("프로세스 %1개").arg(row.count)
                                            : localizedFormat(QStringLiteral("%d processes"), row.count),
                                 ui::font(12), ui::tertiary());
    count->setObjectName(QStringLiteral("processCount"));
    layout->addWidget(count);
    // The count above comes from row.count, not from this list, so a row without listed processes
    // still shows its number.
    if (row.procs.isEmpty()) return panel;

    auto* header = plainTextLabel(
        L(QStringLiteral("프로그램별 (메모리 큰 순서)"), QStringLiteral("By program (largest memory first)")),
        ui::font(12, QFont::DemiBold), ui::secondary());
    header->setContentsMargins(0, 6, 0, 0);
    layout->addWidget(header);
    const qsizetype total = row.procs.size();
    // Exactly foldedProcs processes are all listed and need no button. With one more, the last is
    // hidden and the button appears; its text gives the total, not the number hidden.
    const qsizetype shown = showAllProcs_ || total <= foldedProcs ? total : foldedProcs;
    for (qsizetype i = 0; i < shown; ++i)
        layout->addWidget(processRow(row.procs[i]));
    if (total > foldedProcs) {
        const QString text = showAllProcs_ ? L(QStringLiteral("접기"), QStringLiteral("Show fewer"))
                             : isKorean()  ? QStringLiteral("모두 보기(%1개)").arg(total)
                                           : localizedFormat(QStringLiteral("Show all (%d)"), total);
        auto* fold = new QPushButton(text);
        fold->setObjectName(QStringLiteral("foldButton"));
        // A fixed key is enough, as only the open row has a fold button.
        fold->setProperty(focusKeyProperty, QStringLiteral("fold"));
        ui::showFocusRing(fold); // flat, with no frame to show it
        fold->setFlat(true);
        fold->setCursor(Qt::PointingHandCursor);
        fold->setFont(ui::font(12));
        ui::setTextColor(fold, ui::accent());
        fold->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
        connect(fold, &QPushButton::clicked, this, [this] {
            showAllProcs_ = !showAllProcs_;
            rebuild();
        });
        layout->addWidget(fold, 0, Qt::AlignLeft);
    }
    return panel;
}

QWidget* AppsView::processRow(const DashProc& proc) {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("processRow"));
    widget->setProperty("pid", proc.pid);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    auto* name = plainTextLabel(proc.name, ui::font(13), ui::primary());
    name->setObjectName(QStringLiteral("processName"));
    line->addWidget(name);
    if (!proc.owner.isEmpty()) {
        auto* owner = plainTextLabel(L(QStringLiteral("딸린 앱: "), QStringLiteral("App: ")) + proc.owner,
                                     ui::font(12), ui::tertiary());
        owner->setObjectName(QStringLiteral("owner"));
        line->addWidget(owner);
    }
    line->addStretch(1);
    line->addSpacing(8);
    line->addWidget(plainTextLabel(formatBytes(proc.bytes), ui::font(13), ui::secondary()));
    if (proc.canQuit) {
        auto* end = new QPushButton(L(QStringLiteral("끝내기"), QStringLiteral("End")));
        end->setObjectName(QStringLiteral("endButton"));
        // With the start time in the key, "end 4120 88213" does not match a later process that
        // reuses pid 4120, so the keyboard focus cannot slip onto the End button of another
        // process.
        end->setProperty(focusKeyProperty, QStringLiteral("end %1 %2").arg(proc.pid).arg(proc.startTicks));
        end->setFont(ui::font(12));
        // The question is asked from the event loop, not from inside this button's click: a refresh
        // while it is open rebuilds the rows and deletes this button.
        connect(end, &QPushButton::clicked, this, [page = QPointer<AppsView>(this), proc] {
            // Queued on the application object, so the question does not depend on this button or
            // the page still existing; the QPointer turns null if the page is deleted first. proc
            // is captured by value because a refresh may replace the store's rows before the call
            // runs.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [page, proc] { confirmQuit(page, proc); },
                Qt::QueuedConnection);
        });
        line->addWidget(end);
    } else {
        auto* protectedText = plainTextLabel(L(QStringLiteral("끝낼 수 없음"), QStringLiteral("Protected")),
                                             ui::font(11), ui::tertiary());
        protectedText->setObjectName(QStringLiteral("protected"));
        line->addWidget(protectedText);
    }
    layout->addLayout(line);
    if (const std::optional<QString> note = quitNote(proc)) {
        auto* label = plainTextLabel(*note, ui::font(12), ui::secondary(), true);
        label->setObjectName(QStringLiteral("quitNote"));
        layout->addWidget(label);
    }
    return widget;
}

void AppsView::confirmQuit(QPointer<AppsView> page, DashProc proc) {
    const QString message = isKorean()
                                ? QStringLiteral("「") + proc.name + QStringLiteral("」 을(를) 끝낼까요?")
                                : localizedFormat(QStringLiteral("End \"%@\"?"), proc.name);
    const QString info =
        L(QStringLiteral(
              "정중한 종료 신호만 보냅니다(강제 종료 아님). 저장하지 않은 작업이 있으면 잃을 수 있고, 딸린 "
              "앱이 켜져 있으면 다시 띄울 수 있습니다. 근본적으로는 딸린 앱을 끄는 것이 낫습니다."),
          QStringLiteral(
              "Only a polite quit signal is sent (not a force quit). Unsaved work could be lost, and the "
              "app it belongs to may start it again. Quitting that app is the lasting fix."));
    const QStringList buttons{L(QStringLiteral("끝내기"), QStringLiteral("End it")),
                              L(QStringLiteral("취소"), QStringLiteral("Cancel"))};
    const auto alert = dashHooks().alert; // a copy: the hooks may be replaced while it is open
    // The answer is an index into buttons: 0 is "End it", and any other value leaves the process
    // alone. Reordering the buttons would make Cancel end it. Without an alert hook nothing can be
    // asked, so nothing is ended.
    if (!alert || alert(message, info, buttons) != 0) return;
    // The user said yes to this process (pid and start time), whatever the rows hold by now;
    // endProcess checks again that the pid still is that process.
    // A page left meanwhile takes no note; the process is asked to quit all the same.
    runInBackground(
        page.data(), [proc] { return endProcess(proc); },
        [page = page.data(), key = keyOf(proc)](const QString& sentence) {
            // The key was made from the confirmed process, so the sentence stays with it even if
            // the rows were rebuilt while the work ran.
            page->setQuitNote(key, sentence);
        });
}

} // namespace kv
