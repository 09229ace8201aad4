/*
 * Lets the user pick an installed app, see its facts and leftovers, and remove it together with
 * the ticked files. Scan results land in apps_; updateView filters and sorts them into visible_,
 * derives the selection, starts the leftover search when that selection changes, and redraws the
 * list and the detail pane. Slow work runs in the background and comes back through finishScan,
 * storeLeftovers and the callback in confirmUninstall. The uninstall itself can outlive the page,
 * so its running flag and its cleanup of the cached list do not depend on the widget.
 */
#include "uninstaller/uninstallpage.h"

#include "core/clock.h"
#include "core/globals.h"
#include "core/handback.h"
#include "core/levels.h"
#include "core/text/text.h"
#include "dashboard/card.h"
#include "dashboard/dashhooks.h"
#include "dashboard/helpbutton.h"
#include "dashboard/pageparts.h"
#include "dashboard/paragraph.h"
#include "dashboard/prominentbutton.h"
#include "dashboard/reveal.h"
#include "dashboard/spinner.h"
#include "dashboard/style.h"
#include "dashboard/symbols.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <unistd.h>

namespace kv {
namespace {

// Set once the user confirms an uninstall and cleared when its outcome arrives. It lives outside
// the widget because the page may be closed and destroyed while the removal is still going on.
bool uninstallRunningValue = false;

// These sizes are shared by the delegate's painting, its sizeHint and the width of the list
// column, so the row geometry stays consistent only if they are changed here. The painted row is
// 56 pixels high, because paint trims one pixel at the top and one at the bottom.
constexpr int listWidth = 270;
constexpr int rowHeight = 58;
constexpr int iconSize = 34;

QLabel* label(const QString& text, qreal size, const QColor& color, QFont::Weight weight = QFont::Normal,
              bool wrap = false) {
    // With wrap, the Minimum vertical policy makes the size hint a lower bound, so a crowded
    // layout cannot squeeze the label and cut off its wrapped lines.
    QLabel* l = plainTextLabel(text, ui::font(size, weight), color, wrap);
    if (wrap) l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return l;
}

// A wrapped plain-text paragraph: it takes the height its width needs, so notes do not spread out.
Paragraph* para(const QString& text, qreal size, const QColor& color, QFont::Weight weight = QFont::Normal) {
    auto* p = new Paragraph;
    p->setRuns({{text, weight}});
    p->setPixelSize(size);
    p->setColor(color);
    return p;
}

// The bundle's own icon where Qt can read it, else our generic app symbol.
QPixmap appIcon(const AppRec& app, int size, qreal dpr) {
    // Painting asks for the same icons on every repaint, so each is loaded once and kept for the
    // life of the process. The key joins the path and the size in device pixels: the list's 34
    // pixels on a screen with ratio 2 give "path#68", the detail pane's 64 give "path#128".
    // QPixmap belongs to the GUI thread, and this unlocked cache relies on being used from there.
    static QHash<QString, QPixmap> cache;
    const QString key = app.path + QLatin1Char('#') + QString::number(size * dpr);
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    QPixmap pixmap;
    if (!app.iconPath.isEmpty()) {
        const QIcon icon(app.iconPath);
        pixmap = icon.pixmap(QSize(size, size), dpr);
    }
    // One test covers both an app without an icon path and an icon file Qt could not turn into a
    // pixmap. The fallback is cached too, so a failed load is not tried again on every paint.
    if (pixmap.isNull()) pixmap = symbolPixmap(QStringLiteral("app"), ui::accent(), size, dpr);
    cache.insert(key, pixmap);
    return pixmap;
}

// The record of the app at path (the list's identity); null when the list has none.
const AppRec* appWithPath(const QList<AppRec>& apps, const QString& path) {
    // The returned pointer points into the caller's list and is valid only until that list is
    // changed or replaced. Code that waits for the user or for background work has to copy the
    // record first.
    for (const AppRec& app : apps)
        if (app.path == path) return &app;
    return nullptr;
}

// Whether the user may move the bundle out of its folder (write and search rights on the folder).
bool deletableByUser(const QString& path) {
    // Moving an entry out of a folder needs rights on the folder, not on the entry, so the parent
    // is tested: for /Applications/X.app that is /Applications. The answer only decides whether
    // buildCautions shows a hint; it does not block the uninstall.
    const QByteArray parent = QFile::encodeName(QFileInfo(path).absolutePath());
    return ::access(parent.constData(), W_OK | X_OK) == 0;
}

// Where the app came from, as the facts say it.
QString sourceText(const AppRec& app) {
    // Flatpak and AppImage return from inside the switch, and a bundle breaks out to the shared
    // return below, so fromStore affects the text for bundles only.
    switch (app.kind) {
    case AppKind::flatpak:
        return app.systemWide ? L(QStringLiteral("Flatpak (모든 사용자용 설치)"),
                                  QStringLiteral("Flatpak, installed for all users"))
                              : L(QStringLiteral("Flatpak (내 계정에 설치)"),
                                  QStringLiteral("Flatpak, installed for you"));
    case AppKind::appImage:
        return L(QStringLiteral("AppImage 파일"), QStringLiteral("AppImage file"));
    case AppKind::bundle:
        break;
    }
    return app.fromStore ? L(QStringLiteral("앱스토어에서 받은 앱"), QStringLiteral("From the App Store"))
                         : L(QStringLiteral("직접 설치한 앱"), QStringLiteral("Installed directly"));
}

// The second note: everything goes to the Trash, unless a Flatpak app is listed, which flatpak
// uninstalls.
QString trashNote(const QList<AppRec>& apps) {
    // A single Flatpak app in the list is enough to change the wording. The callers pass all
    // scanned apps rather than the filtered ones, so the note does not flicker while the user
    // types a search.
    if (std::any_of(apps.begin(), apps.end(), [](const AppRec& app) { return app.kind == AppKind::flatpak; }))
        return L(
            QStringLiteral("파일은 휴지통으로 옮기므로 되돌릴 수 있습니다. Flatpak 앱은 Flatpak이 제거하며, "
                           "되돌리려면 다시 설치합니다."),
            QStringLiteral("Files go to the Trash, so you can undo. Flatpak apps are uninstalled by Flatpak: "
                           "install them again to undo."));
    return L(QStringLiteral("모든 것은 휴지통으로 옮기므로 되돌릴 수 있습니다."),
             QStringLiteral("Everything goes to the Trash, so you can undo."));
}

// The tags are the ids of the segment buttons, the values of group_ and the argument of
// groupCount, so the numbering has to agree in all three. Each text ends in a space because
// updateView appends the count directly, as in "Recent 12".
QString groupLabel(int tag) {
    switch (tag) {
    case 1:
        return L(QStringLiteral("최근 "), QStringLiteral("Recent "));
    case 2:
        return L(QStringLiteral("90일+ 안 씀 "), QStringLiteral("90d+ unused "));
    case 3:
        return L(QStringLiteral("알 수 없음 "), QStringLiteral("Unknown "));
    case 4:
        return L(QStringLiteral("기록 없음 "), QStringLiteral("None "));
    default:
        return L(QStringLiteral("전체 "), QStringLiteral("All "));
    }
}

// The rows of the app list, painted from the page's visible list so only the rows in view cost.
class AppRowDelegate : public QStyledItemDelegate {
public:
    // The const_cast is needed only because a QObject parent must be non-const; the page then owns
    // the delegate. The delegate itself keeps a const pointer and only reads from the page.
    explicit AppRowDelegate(const UninstallView* page)
        : QStyledItemDelegate(const_cast<UninstallView*>(page)), page_(page) {}

    // Every row reports the same size, which is what setUniformItemSizes on the list requires.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {listWidth, rowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The copy shares its data with the page's list, so taking it for each row is cheap, and
        // it keeps the app reference below valid for the whole paint. The range check covers a
        // repaint that comes while the widget still has more rows than the visible list.
        const QList<AppRec> visible = page_->visible();
        if (index.row() < 0 || index.row() >= visible.size()) return;
        const AppRec& app = visible[index.row()];
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF rect = QRectF(option.rect).adjusted(0, 1, 0, -1);
        // The highlight follows the page's effective selection, since Qt's own selection is
        // switched off on this list. An empty selection compares unequal to any path, so then no
        // row is highlighted.
        if (page_->effectiveSelection() == app.path) {
            QPainterPath shape;
            shape.addRoundedRect(rect, 9, 9);
            painter->fillPath(shape, ui::withAlpha(ui::accent(), 0.18));
        }
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int iconTop = int(rect.center().y()) - iconSize / 2;
        painter->drawPixmap(QRect(int(rect.left()) + 8, iconTop, iconSize, iconSize),
                            appIcon(app, iconSize, dpr));
        const QString size = formatBytes(app.bytes);
        const QFont sizeFont = ui::font(13, QFont::Medium);
        const int sizeWidth = QFontMetrics(sizeFont).horizontalAdvance(size);
        // The name column takes what the icon and the size text leave over. For a row from 0 to
        // 270 with a size text 50 wide, textLeft is 8 + 34 + 10 = 52 and textRight is 270 - 8 - 50
        // - 6 = 206, which leaves 154 pixels for the lines. The floor of 10 keeps the width
        // positive when the row is very narrow.
        const int textLeft = int(rect.left()) + 8 + iconSize + 10;
        const int textRight = int(rect.right()) - 8 - sizeWidth - 6;
        const int textWidth = qMax(10, textRight - textLeft);
        const QFont nameFont = ui::font(14, QFont::Medium);
        const QFont smallFont = ui::font(11);
        const int nameH = QFontMetrics(nameFont).height();
        const int smallH = QFontMetrics(smallFont).height();
        // Centres the block of three lines; the 4 is the two gaps of 2 pixels between them. With
        // heights of 18, 14 and 14 the block is 50 high and starts 25 above the row's centre.
        int y = int(rect.center().y()) - (nameH + 2 * smallH + 4) / 2;
        // Draws one line and moves y down for the next, so the calls must be made in top-to-bottom
        // order. Text that is too long is elided with the font it is drawn in, since measuring
        // with another font would cut it at the wrong place.
        const auto line = [&](const QString& text, const QFont& font, const QColor& color, int h) {
            painter->setFont(font);
            painter->setPen(color);
            painter->drawText(QRect(textLeft, y, textWidth, h),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              QFontMetrics(font).elidedText(text, Qt::ElideRight, textWidth));
            y += h + 2;
        };
        line(app.name, nameFont, ui::primary(), nameH);
        line(L(QStringLiteral("설치 "), QStringLiteral("Installed ")) + formatDateText(app.added, false),
             smallFont, ui::secondary(), smallH);
        if (app.lastUsed)
            line(L(QStringLiteral("마지막 사용 "), QStringLiteral("Last used ")) +
                     formatDateText(app.lastUsed, false),
                 smallFont, ui::secondary(), smallH);
        else
            line(app.lastUsedExplanation(true), smallFont, ui::orange(), smallH);
        // The size text is drawn last with its own font, because the line helper has left the
        // small font and its colour on the painter. Its box starts 6 pixels after the text column,
        // so the two cannot overlap at normal row widths.
        painter->setFont(sizeFont);
        painter->setPen(ui::secondary());
        painter->drawText(QRect(textRight + 6, int(rect.top()), sizeWidth + 1, int(rect.height())),
                          Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, size);
        painter->restore();
    }

private:
    const UninstallView* page_;
};

// A pill-shaped tag ("Safe", "Caution") in its colour.
QLabel* badge(const QString& text, const QColor& color) {
    // The fill is the text colour at 16 percent opacity. It is written as #AARRGGBB because a
    // plain #RRGGBB name would drop the alpha and paint text and background in the same solid
    // colour.
    QLabel* b = label(text, 11, color, QFont::DemiBold);
    const QColor fill = ui::withAlpha(color, 0.16);
    b->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; padding: 3px 8px; }")
                         .arg(fill.name(QColor::HexArgb)));
    // The fixed policy keeps the pill as small as its text and padding; otherwise the row's layout
    // could stretch the coloured background.
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

// A card whose content takes its full width (the texts wrap at the card's edge, totals sit right).
Card* fullWidthCard(QWidget* body) {
    auto* card = new Card;
    card->body()->setAlignment(Qt::Alignment());
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    card->body()->addWidget(body);
    return card;
}

QPushButton* borderedButton(const QString& text) {
    auto* b = new QPushButton(text);
    b->setFont(ui::font(15));
    b->setMinimumHeight(34);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// True from the user's confirmation until the outcome is handled, even when no uninstall page is
// open at the time.
bool uninstallRunning() {
    return uninstallRunningValue;
}

void registerUninstallPage() {
    // The page is built only when the dashboard calls this factory. The action argument is
    // ignored: opening this tab takes no parameters.
    registerDashPage({DashTab::uninstall, [](DashStore* store, const DashAction&) -> QWidget* {
                          return new UninstallView(store);
                      }});
}

UninstallView::UninstallView(DashStore* store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("uninstall"));
    // The cached list has to be taken over before the widgets are built, because buildHeader
    // already words its Trash note from apps_. The page works on its own copy, so later changes to
    // the cache must be applied to apps_ separately.
    if (cachedAppList()) apps_ = *cachedAppList();
    busy_ = uninstallRunningValue;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 30, 24, 20); // below a title bar of its own, as the other pages
    column->setSpacing(14);
    column->addWidget(buildHeader());

    auto* split = new QHBoxLayout;
    split->setSpacing(0);
    split->addWidget(buildListColumn(), 0);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("QFrame { background: rgba(128,128,128,0.3); border: none; }"));
    split->addWidget(divider);
    detailScroll_ = new QScrollArea;
    detailScroll_->setWidgetResizable(true);
    detailScroll_->setFrameShape(QFrame::NoFrame);
    detailScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detailScroll_->setMinimumHeight(120);
    detailScroll_->viewport()->setAutoFillBackground(false);
    auto* detailHolder = new QWidget;
    auto* detailLayout = new QVBoxLayout(detailHolder);
    // The holder exists to put 14 pixels between the divider and the scroll area; a margin inside
    // the scrolled content would have to be repeated for each pane set there.
    detailLayout->setContentsMargins(14, 0, 0, 0);
    detailLayout->addWidget(detailScroll_);
    split->addWidget(detailHolder, 1);
    column->addLayout(split, 1);

    // Connected before a scan can be started below, so its result cannot be missed. The signal
    // comes from the shared scanner, so the page also receives scans that something else started.
    connect(AppScanner::instance(), &AppScanner::finished, this, &UninstallView::finishScan);
    // Shown: the cached list (updateView loads its selection's leftovers), or the first scan of
    // the run; start does nothing while another page's scan runs.
    if (!cachedAppList()) AppScanner::instance()->start();
    updateView();
}

// Returns the list as the last updateView or finishUninstall left it; it does not filter again, so
// painting rows stays cheap.
QList<AppRec> UninstallView::visible() const {
    return visible_;
}

std::optional<QString> UninstallView::effectiveSelection() const {
    // The kv:: prefix is required, because the member of the same name hides the free function.
    // selID_ is what the user picked and may name an app that the search or group has filtered
    // out, so callers should use this result instead of selID_.
    return kv::effectiveSelection(visible_, selID_);
}

// The selection is a path, looked up afresh on each call. The pointer leads into apps_, so it
// becomes invalid when a scan replaces the list or an uninstall removes a record; null means there
// is nothing to show.
const AppRec* UninstallView::shownApp() const {
    const std::optional<QString> path = effectiveSelection();
    return path ? appWithPath(apps_, *path) : nullptr;
}

QWidget* UninstallView::buildHeader() {
    auto* header = new QWidget;
    // With the Maximum policy the header never grows beyond its size hint, so extra window height
    // goes to the list and the detail pane.
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* v = new QVBoxLayout(header);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    v->addWidget(label(L(QStringLiteral("앱 삭제"), QStringLiteral("Uninstall apps")), 26, ui::primary(),
                       QFont::Bold));

    auto* notes = new QVBoxLayout;
    notes->setSpacing(3);
    notes->addWidget(para(L(QStringLiteral("문서, 사진, 다운로드 폴더는 건드리지 않습니다."),
                            QStringLiteral("Documents, photos and Downloads are never touched.")),
                          12.5, ui::secondary(), QFont::Normal));
    trashNote_ = para(trashNote(apps_), 12.5, ui::secondary(), QFont::Normal);
    notes->addWidget(trashNote_);
    notes->addWidget(
        para(L(QStringLiteral("구독 중인 앱은 삭제해도 구독이 해지되지 않으니 해당 서비스에서 따로 "
                              "해지하세요."),
               QStringLiteral("Deleting an app does not cancel its subscription. Cancel it with the "
                              "service itself.")),
             12.5, ui::secondary(), QFont::Normal));
    v->addLayout(notes);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(10);
    auto* box = new QFrame;
    // The object name restricts the style rule to this frame. A bare QFrame rule would also reach
    // the labels inside it, because QLabel is a QFrame.
    box->setObjectName(QStringLiteral("searchBox"));
    const QColor fill = ui::withAlpha(ui::primary(), 0.08);
    box->setStyleSheet(QStringLiteral("QFrame#searchBox { background: %1; border-radius: 9px; }")
                           .arg(fill.name(QColor::HexArgb)));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(10, 7, 10, 7);
    boxRow->setSpacing(6);
    auto* glass = new QLabel;
    glass->setPixmap(
        symbolPixmap(QStringLiteral("magnifyingglass"), ui::secondary(), 14, devicePixelRatioF()));
    boxRow->addWidget(glass);
    search_ = new QLineEdit;
    search_->setFrame(false);
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    search_->setFont(ui::font(13));
    search_->setPlaceholderText(L(QStringLiteral("앱 이름, 제작사, 설명, 종류, 앱 ID로 검색"),
                                  QStringLiteral("Search by name, vendor, description, kind or app ID")));
    // The comparison breaks a loop: setQuery stores query_ first and then writes the field, which
    // emits textChanged again with the same text. Clearing "mail" sets query_ to empty, the field
    // then reports an empty text, the two are equal, and the view is updated once.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text != query_) setQuery(text);
    });
    boxRow->addWidget(search_, 1);
    clear_ = new QToolButton;
    clear_->setAutoRaise(true);
    clear_->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill"), ui::secondary(), 14));
    clear_->setIconSize(QSize(14, 14));
    clear_->setCursor(Qt::ArrowCursor);
    connect(clear_, &QToolButton::clicked, this, [this] { setQuery(QString()); });
    boxRow->addWidget(clear_);
    searchRow->addWidget(box, 1);
    rescan_ = new QToolButton;
    rescan_->setIcon(symbolIcon(QStringLiteral("arrow.clockwise"), ui::primary(), 16));
    rescan_->setIconSize(QSize(16, 16));
    rescan_->setMinimumSize(30, 30);
    rescan_->setToolTip(L(QStringLiteral("다시 검사"), QStringLiteral("Rescan")));
    connect(rescan_, &QToolButton::clicked, this, &UninstallView::startScan);
    searchRow->addWidget(rescan_);
    v->addLayout(searchRow);

    resultCount_ = label(QString(), 12, ui::secondary());
    v->addWidget(resultCount_);

    auto* segmentsFrame = new QFrame;
    segmentsFrame->setObjectName(QStringLiteral("segments"));
    const QColor track = ui::withAlpha(ui::primary(), 0.07);
    segmentsFrame->setStyleSheet(
        QStringLiteral("QFrame#segments { background: %1; border-radius: 7px; }"
                       "QToolButton { border: none; border-radius: 6px; padding: 3px 12px; }"
                       "QToolButton:checked { background: palette(base); }")
            .arg(track.name(QColor::HexArgb)));
    auto* segRow = new QHBoxLayout(segmentsFrame);
    segRow->setContentsMargins(2, 2, 2, 2);
    segRow->setSpacing(2);
    auto* segGroup = new QButtonGroup(this);
    segGroup->setExclusive(true);
    for (int tag = 0; tag <= 4; ++tag) {
        auto* segment = new QToolButton;
        segment->setCheckable(true);
        // The initial check mark comes from group_, so button and filter agree from the start. The
        // order in which the buttons are appended makes the index in segments_ equal to the tag,
        // and setGroup and updateView depend on that.
        segment->setChecked(tag == group_);
        segment->setFont(ui::font(12.5));
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segGroup->addButton(segment, tag);
        segRow->addWidget(segment);
        segments_.append(segment);
    }
    // idClicked is emitted for clicks by the user only, so the setChecked call in setGroup does
    // not lead back into setGroup.
    connect(segGroup, &QButtonGroup::idClicked, this, &UninstallView::setGroup);
    v->addWidget(segmentsFrame);

    groupNote_ = para(
        L(QStringLiteral("맥이 마지막 사용일을 기록하지 않았지만 설정·임시 파일이 남아 있어 쓴 적은 있어 "
                         "보이는 앱입니다. 안 쓴 앱이 아닐 수 있으니 지우기 전에 꼭 확인하세요."),
          QStringLiteral("macOS did not log the last use, but leftover files suggest these were used. "
                         "Check before deleting.")),
        12, ui::orange(), QFont::Normal);
    v->addWidget(groupNote_);
    return header;
}

QWidget* UninstallView::buildListColumn() {
    auto* columnWidget = new QWidget;
    // The 14 extra pixels are the right margin set below, so the list keeps the full listWidth its
    // rows ask for.
    columnWidget->setFixedWidth(listWidth + 14);
    columnWidget->setMinimumHeight(120);
    auto* v = new QVBoxLayout(columnWidget);
    v->setContentsMargins(0, 0, 14, 0);
    v->setSpacing(10);

    auto* sortRow = new QHBoxLayout;
    sortRow->setSpacing(8);
    sortRow->addWidget(label(L(QStringLiteral("정렬"), QStringLiteral("Sort")), 13, ui::secondary()));
    sortMenu_ = new QComboBox;
    // Items are added in tag order from 0 to 7, so an item's index equals its tag. The click
    // handler reads the tag from the item data, but setSort passes the tag as an index, so the
    // order here must stay as it is.
    for (int tag = 0; tag <= 7; ++tag)
        sortMenu_->addItem(sortOptionLabel(tag), tag);
    // activated fires only when the user chooses an item. With currentIndexChanged, setSort's own
    // setCurrentIndex would call it again.
    connect(sortMenu_, &QComboBox::activated, this,
            [this](int index) { setSort(sortMenu_->itemData(index).toInt()); });
    sortRow->addWidget(sortMenu_);
    sortRow->addStretch(1);
    v->addLayout(sortRow);

    scanningRow_ = new QWidget;
    auto* scanRow = new QHBoxLayout(scanningRow_);
    scanRow->setContentsMargins(0, 6, 0, 6);
    scanRow->setSpacing(10);
    scanRow->addWidget(new Spinner(16), 0, Qt::AlignVCenter);
    scanRow->addWidget(
        para(L(QStringLiteral("설치된 앱을 점검하고 있습니다"), QStringLiteral("Checking installed apps")),
             13, ui::secondary(), QFont::Normal),
        1);
    v->addWidget(scanningRow_);

    emptyText_ = label(QString(), 13, ui::secondary(), QFont::Normal, true);
    emptyText_->setContentsMargins(0, 12, 0, 12);
    v->addWidget(emptyText_);

    list_ = new QListWidget;
    list_->setFrameShape(QFrame::NoFrame);
    list_->setItemDelegate(new AppRowDelegate(this));
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Qt's selection is turned off because the page keeps its own by path, which survives sorting,
    // filtering and rescans, where a selected row number would end up on a different app.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setUniformItemSizes(true);
    list_->setSpacing(1);
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    // The click is resolved through the path stored in the item, not through its row, so it cannot
    // pick a neighbour if the order has changed.
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { selectApp(item->data(Qt::UserRole).toString()); });
    v->addWidget(list_, 1);
    return columnWidget;
}

// The single entry point for a new search text, whether typed, cleared or set from code. query_
// must be assigned before the field is written, because the field's signal handler compares
// against it.
void UninstallView::setQuery(const QString& query) {
    query_ = query;
    if (search_->text() != query) search_->setText(query);
    updateView();
}

void UninstallView::setGroup(int group) {
    // Out-of-range values are clamped rather than rejected: 9 becomes 4 and -1 becomes 0. The
    // stored value can therefore be used as an index into the segments.
    group_ = qBound(0, group, 4);
    if (group_ < segments_.size()) segments_[group_]->setChecked(true);
    updateView();
}

void UninstallView::setSort(int sort) {
    // Clamped to the range of tags the menu was filled with, so setCurrentIndex gets an existing
    // entry.
    sort_ = qBound(0, sort, 7);
    sortMenu_->setCurrentIndex(sort_);
    updateView();
}

// Only records the pick. updateView finds out whether the effective selection has changed and
// starts the leftover search if so; clicking the app already shown therefore keeps its ticks.
void UninstallView::selectApp(const QString& path) {
    selID_ = path;
    updateView();
}

// Updates the model and the button's total but does not rebuild the pane, because the checkbox
// sending this signal is part of that pane. An index that no longer fits left_ is ignored.
void UninstallView::setLeftoverOn(qsizetype index, bool on) {
    if (index < 0 || index >= left_.size()) return;
    left_[index].on = on;
    updateDeleteButton();
}

void UninstallView::startScan() {
    // Started before updateView so that the refresh already sees the scan running: it disables the
    // rescan button and shows the spinner row.
    AppScanner::instance()->start(); // does nothing while a scan runs: its result comes to us too
    updateView();
}

void UninstallView::finishScan(const QList<AppRec>& apps) {
    apps_ = apps;
    updateView();
}

void UninstallView::loadLeftovers(const std::optional<QString>& path) {
    // The old results are dropped at once, so files of the previous app can neither count towards
    // the new app's total nor be removed with it.
    left_.clear();
    leftLoading_ = false;
    // The number rises even when there is nothing to load, which makes a search still under way
    // outdated. If app A was requested with 5 and app B with 6, A's late answer carries 5 and
    // storeLeftovers discards it.
    const quint64 serial = ++leftSerial_;
    if (!path) return;
    const AppRec* app = appWithPath(apps_, *path);
    if (!app) return;
    leftLoading_ = true;
    // The background work gets its own copy of the record, because a scan may replace apps_ in the
    // meantime. The path and the serial travel with the result so that it can be matched on
    // arrival.
    runInBackground(
        this, [copy = *app] { return findLeftoversOf(copy); },
        [this, target = *path, serial](QList<LeftRec> found) {
            storeLeftovers(serial, target, std::move(found));
        });
}

void UninstallView::storeLeftovers(quint64 serial, const QString& path, QList<LeftRec> found) {
    // A later request for any app supersedes this one; the selection may also have moved on.
    if (serial != leftSerial_) return;
    // Cleared before the selection is compared, so that the early return below does not leave the
    // Delete button disabled and the searching text on screen.
    leftLoading_ = false;
    if (effectiveSelection() != path) {
        rebuildDetail();
        return;
    }
    // Another copy with the same identifier shares these files: nothing is ticked while it remains.
    // (An AppImage's leftovers name its own file only.)
    const AppRec* shown = appWithPath(apps_, path);
    // Example: bundles with the same identifier in /Applications and in ~/Applications share one
    // set of files under ~/Library, so showing either copy starts with nothing ticked. The kind
    // must match as well, since a Flatpak app with that identifier keeps its data elsewhere. The
    // rows remain visible, and the user may still tick them.
    const bool shared = shown && shown->kind != AppKind::appImage &&
                        std::any_of(apps_.begin(), apps_.end(), [&](const AppRec& app) {
                            return app.kind == shown->kind && app.bid == shown->bid && app.path != path;
                        });
    if (shared)
        for (LeftRec& rec : found)
            rec.on = false;
    // The checkboxes address left_ by index, so replacing the list must be followed by a rebuild
    // of the pane.
    left_ = std::move(found);
    rebuildDetail();
}

void UninstallView::confirmUninstall() {
    const AppRec* shown = shownApp();
    // The button is disabled in the last two states, but the slot checks them itself. While
    // leftovers are loading, left_ is empty, and the question would state a total without them.
    if (!shown || busy_ || leftLoading_) return;
    const AppRec app = *shown; // the question works on a copy
    // Checked before the user is asked, so no confirmation appears for an app whose kind,
    // identifier or place rules out its removal.
    if (!mayUninstall(app)) return;
    // The picks and the total are fixed before the question is shown, so the files removed are the
    // ones the user was told about. An app of 200 MB with one ticked leftover of 30 MB is
    // announced as 230 MB.
    QList<LeftRec> picked;
    double total = app.bytes;
    for (const LeftRec& rec : std::as_const(left_))
        if (rec.on) {
            picked.append(rec);
            total += rec.bytes;
        }
    const DashHooks& hooks = dashHooks();
    // Without a way to ask, nothing is removed; a missing hook must not count as consent.
    if (!hooks.alert) return;
    const int answer = hooks.alert(uninstallConfirmTitle(app.name),
                                   uninstallConfirmBody(picked.size(), total, app.kind, app.systemWide),
                                   {L(QStringLiteral("삭제하기"), QStringLiteral("Delete")),
                                    L(QStringLiteral("취소"), QStringLiteral("Cancel"))});
    // The answer is the index of the button in the list above, so only 0, Delete, goes on.
    // Reordering the two labels would turn Cancel into a removal.
    if (answer != 0) return;
    busy_ = true;
    uninstallRunningValue = true;
    updateDeleteButton();
    // The values are matched to the fields of UninstallRequest by position. Identifier, name and
    // path are all QString, so swapping them would still compile and aim the uninstall at the
    // wrong target.
    const UninstallRequest request{app.bid, app.name, app.path, picked, app.kind, app.systemWide};
    // Handed to the application, not the page: the run-wide list loses the app and the outcome is
    // told even when the page is gone.
    runInBackground(
        QCoreApplication::instance(), [request] { return performUninstall(request); },
        [self = QPointer<UninstallView>(this), path = request.path](const UninstallOutcome& outcome) {
            // The order matters: the flag and the cached list are settled first, then the page if
            // it still exists, and the message comes last, so everything behind it already shows
            // the result. self turns null when the page is destroyed, while path is a copy that
            // stays valid.
            uninstallRunningValue = false;
            if (outcome.ok && cachedAppList())
                cachedAppList()->removeIf([&](const AppRec& a) { return a.path == path; });
            if (self) self->finishUninstall(outcome.ok, path);
            if (const auto& alert = dashHooks().alert)
                alert(outcome.ok ? L(QStringLiteral("삭제했습니다"), QStringLiteral("Done"))
                                 : L(QStringLiteral("삭제하지 못했습니다"), QStringLiteral("Not removed")),
                      outcome.message, {});
        });
}

// After a failure only the busy state ends: the app, its leftovers and the user's ticks stay as
// they were, so another attempt can start from there.
void UninstallView::finishUninstall(bool ok, const QString& path) {
    busy_ = false;
    if (ok) {
        apps_.removeIf([&](const AppRec& a) { return a.path == path; }); // the cache lost it already
        // A pick made while the uninstall ran is kept; only the removed app's selection goes.
        if (selID_ == path) selID_.reset();
        left_.clear();
        // Recomputed before the selection is read, because effectiveSelection works on visible_
        // and would otherwise still see the removed app.
        visible_ = kv::visibleApps(apps_, query_, group_, sort_, Clock::now());
        // Whatever is selected now, its leftovers are shown, changed selection or not.
        lastEffective_ = effectiveSelection();
        // Called directly because updateView loads only on a changed selection, and left_ has just
        // been emptied. It also refreshes the ticks: if one of two copies with the same identifier
        // is gone, the remaining one no longer counts as shared. Setting lastEffective_ first
        // keeps updateView from starting the same search twice.
        loadLeftovers(lastEffective_);
    }
    updateView();
}

// Writes a question from the app's facts, stores it as the prefill of the AI tab and switches
// there. Nothing on disk is touched.
void UninstallView::askAI() {
    const AppRec* shown = shownApp();
    if (!shown) return;
    const AppRec& app = *shown;
    // Sums all leftovers found, ticked or not, because the question is about what the app leaves
    // behind; deleteLabel counts only the ticked ones.
    double leftTotal = 0;
    for (const LeftRec& rec : std::as_const(left_))
        leftTotal += rec.bytes;
    const QString count = QString::number(left_.size());
    QString question;
    // Each language gets a complete text of its own instead of translated fragments, because the
    // facts sit at different places in the sentence. A new fact has to be added to both branches.
    if (isKorean()) {
        const QString facts =
            QStringLiteral("앱 이름 ") + app.name + QStringLiteral(", 앱 ID ") + app.bid +
            QStringLiteral(", 버전 ") + app.version + QStringLiteral(", 제작사 ") +
            (app.vendor.isEmpty() ? QStringLiteral("모름") : app.vendor) + QStringLiteral(", 종류 ") +
            (app.category.isEmpty() ? QStringLiteral("모름") : app.category) + QStringLiteral(", 용량 ") +
            formatBytes(app.bytes) + QStringLiteral(", 마지막 사용 ") + lastUsedLabel(app.lastUsed) +
            QStringLiteral(", ") +
            (app.kind == AppKind::flatpak    ? (app.systemWide ? QStringLiteral("Flatpak(시스템 설치)")
                                                               : QStringLiteral("Flatpak(사용자 설치)"))
             : app.kind == AppKind::appImage ? QStringLiteral("AppImage")
             : app.fromStore                 ? QStringLiteral("앱스토어에서 받음")
                                             : QStringLiteral("직접 설치")) +
            QStringLiteral(", 남은 설정·임시 파일 ") + count + QStringLiteral("종 ") + formatBytes(leftTotal);
        question =
            QStringLiteral("내 맥에 설치된 앱의 삭제를 상담합니다. (") + facts +
            QStringLiteral(
                ") 이 앱이 무엇인지, 지워도 되는지, 지우면 무엇을 잃는지, 함께 지울 파일은 어떻게 하면 "
                "좋은지 초보자도 알게 설명해 주세요.");
    } else {
        const QString facts =
            QStringLiteral("App ") + app.name + QStringLiteral(", ID ") + app.bid +
            QStringLiteral(", version ") + app.version + QStringLiteral(", vendor ") +
            (app.vendor.isEmpty() ? QStringLiteral("unknown") : app.vendor) + QStringLiteral(", kind ") +
            (app.category.isEmpty() ? QStringLiteral("unknown") : app.category) + QStringLiteral(", size ") +
            formatBytes(app.bytes) + QStringLiteral(", last used ") + lastUsedLabel(app.lastUsed) +
            QStringLiteral(", ") +
            (app.kind == AppKind::flatpak ? (app.systemWide ? QStringLiteral("Flatpak (system installation)")
                                                            : QStringLiteral("Flatpak (user installation)"))
             : app.kind == AppKind::appImage ? QStringLiteral("AppImage")
             : app.fromStore                 ? QStringLiteral("App Store")
                                             : QStringLiteral("installed directly")) +
            QStringLiteral(", leftovers ") + count + QStringLiteral(" kinds ") + formatBytes(leftTotal);
        question =
            localizedFormat(QStringLiteral("I am deciding whether to uninstall an app on my Mac. (%@) Please "
                                           "explain in plain words what it is, whether it is safe to delete, "
                                           "what I would lose, and what to do with its leftover files."),
                            facts);
    }
    // Stored before the tab is switched, so the text is already there when the AI page is shown.
    store_->setAiPrefill(question);
    selectDashTab(store_, DashTab::ai);
}

// Uses the same sum as confirmUninstall, the app plus its ticked leftovers, so the button and the
// question name the same size. A change to one has to be made to the other.
QString UninstallView::deleteLabel() const {
    const AppRec* app = shownApp();
    double total = app ? app->bytes : 0;
    for (const LeftRec& rec : left_)
        if (rec.on) total += rec.bytes;
    return L(QStringLiteral("삭제하기 ("), QStringLiteral("Delete (")) + formatBytes(total) +
           QStringLiteral(")");
}

void UninstallView::updateDeleteButton() {
    // Both widgets belong to the detail pane and do not exist before an app has been shown, hence
    // the tests. updateGeometry makes the layout measure the button again, since the text changes
    // its width with each tick.
    if (deleteButton_) {
        deleteButton_->setText(deleteLabel());
        deleteButton_->setEnabled(!busy_ && !leftLoading_);
        deleteButton_->updateGeometry();
    }
    if (busyIndicator_) busyIndicator_->setVisible(busy_);
}

// Called after each change of list, query, group, sort or pick. The visible list must be computed
// first, because the selection depends on it, and the leftovers must be reset before the pane is
// rebuilt, or it would show the previous app's files under the new name.
void UninstallView::updateView() {
    visible_ = kv::visibleApps(apps_, query_, group_, sort_, Clock::now());
    const std::optional<QString> effective = effectiveSelection();
    // Leftovers are searched only when the shown app changes. Typing or sorting while the same app
    // stays selected keeps the user's ticks and avoids measuring the folders again on each
    // keystroke.
    if (effective != lastEffective_) {
        lastEffective_ = effective;
        loadLeftovers(effective);
    }
    clear_->setVisible(!query_.isEmpty());
    rescan_->setEnabled(!scanning());
    resultCount_->setVisible(!query_.isEmpty());
    const QString n = QString::number(visible_.size());
    resultCount_->setText(L(QStringLiteral("검색 결과 ") + n + QStringLiteral("개"),
                            localizedFormat(QStringLiteral("%@ results"), n)));
    // One timestamp serves all the counts, so an app close to the 90-day limit cannot be judged
    // differently from one segment to the next. The counts cover all apps and ignore the search
    // text, so they show what each group holds in total.
    const double now = Clock::now();
    for (int tag = 0; tag < segments_.size(); ++tag) {
        const qsizetype count = tag == 0 ? apps_.size() : groupCount(apps_, tag, now);
        segments_[tag]->setText(groupLabel(tag) + QString::number(count));
    }
    groupNote_->setVisible(group_ == 3);
    // The text is set only when it differs, which spares a new layout of the header on each
    // keystroke.
    if (const QString note = trashNote(apps_); trashNote_->text() != note)
        trashNote_->setRuns({{note, QFont::Normal}});
    scanningRow_->setVisible(scanning());
    // The empty message is held back during a scan, so the first scan of a run does not claim that
    // no apps are installed.
    emptyText_->setVisible(visible_.isEmpty() && !scanning());
    emptyText_->setText(query_.isEmpty()
                            ? L(QStringLiteral("설치된 앱이 없습니다."), QStringLiteral("No apps found."))
                            : L(QStringLiteral("검색 결과가 없습니다. 다른 낱말로 찾아 보세요."),
                                QStringLiteral("No results. Try another word.")));
    rebuildList();
    rebuildDetail();
}

void UninstallView::rebuildList() {
    // The items are mere placeholders that the delegate paints over, so with an unchanged count
    // they are reused and only their data is replaced. Clearing on each refresh would also throw
    // the list back to the top after every click.
    if (list_->count() != visible_.size()) {
        list_->clear();
        for (qsizetype i = 0; i < visible_.size(); ++i)
            list_->addItem(new QListWidgetItem);
    }
    for (qsizetype i = 0; i < visible_.size(); ++i) {
        // The path is what a click hands to selectApp. The name goes into the accessible text
        // because the row is painted by hand and a screen reader would otherwise find it empty.
        list_->item(int(i))->setData(Qt::UserRole, visible_[i].path);
        list_->item(int(i))->setData(Qt::AccessibleTextRole, visible_[i].name);
    }
    // A moved highlight changes no item data, so Qt would not repaint the rows by itself.
    list_->viewport()->update();
}

void UninstallView::rebuildDetail() {
    const AppRec* app = shownApp();
    QWidget* content = nullptr;
    if (!app) {
        content = new QWidget;
        auto* v = new QVBoxLayout(content);
        auto* none =
            para(L(QStringLiteral("조건에 맞는 앱이 없습니다."), QStringLiteral("No matching apps.")), 15,
                 ui::secondary(), QFont::Normal);
        none->setAlignment(Qt::AlignCenter);
        v->addWidget(none, 1, Qt::AlignCenter);
    } else {
        content = buildDetail(*app);
    }
    // Read before the old pane is taken out, as the scroll range shrinks with it. The value is
    // restored after the new pane is set, and the scroll bar clamps it when the new content is
    // shorter.
    const int scroll = detailScroll_->verticalScrollBar() ? detailScroll_->verticalScrollBar()->value() : 0;
    content->setAutoFillBackground(false);
    // Later, not now: the old pane's Delete button may be the one whose click is being handled
    // (a scan can finish while its confirmation is open).
    if (QWidget* old = detailScroll_->takeWidget()) old->deleteLater();
    detailScroll_->setWidget(content);
    detailScroll_->verticalScrollBar()->setValue(scroll);
    // The new pane comes with a fresh button and spinner that know nothing of the current state;
    // without this call the spinner would show and Delete would be enabled during a search.
    updateDeleteButton();
}

// Builds a complete new pane for one app and points deleteButton_ and busyIndicator_ at its
// widgets, so later updates reach this pane and not the one being discarded. The record is only
// borrowed during the call; whatever a connection needs later must be copied.
QWidget* UninstallView::buildDetail(const AppRec& app) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 4, 12, 4);
    v->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* icon = new QLabel;
    icon->setPixmap(appIcon(app, 64, devicePixelRatioF()));
    icon->setFixedSize(64, 64);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    auto* facts = new QVBoxLayout;
    facts->setSpacing(4);
    facts->addWidget(para(app.name, 22, ui::primary(), QFont::Bold));
    QString line2;
    if (!app.version.isEmpty())
        line2 = L(QStringLiteral("버전 "), QStringLiteral("Version ")) + app.version + QStringLiteral(" · ");
    line2 += formatBytes(app.bytes) + QStringLiteral(" · ") + lastUsedLabel(app.lastUsed);
    facts->addWidget(para(line2, 13, ui::secondary(), QFont::Normal));
    facts->addWidget(para(L(QStringLiteral("설치일 "), QStringLiteral("Installed ")) +
                              formatDateText(app.added, true) +
                              L(QStringLiteral("  ·  앱 갱신일 "), QStringLiteral("  ·  Updated ")) +
                              formatDateText(app.modified, true),
                          12, ui::secondary(), QFont::Normal));
    if (!app.lastUsed)
        facts->addWidget(para(app.lastUsedExplanation(false), 12, ui::orange(), QFont::Normal));
    else
        facts->addWidget(para(L(QStringLiteral("마지막 사용일 "), QStringLiteral("Last used ")) +
                                  formatDateText(app.lastUsed, true) + QStringLiteral(" · ") +
                                  lastUsedLabel(app.lastUsed),
                              12, ui::secondary(), QFont::Normal));
    // The trace date is weaker evidence than a recorded use, so it appears only when there is no
    // such record, and it is worded as a hint.
    if (!app.lastUsed && app.traceDate)
        facts->addWidget(para(L(QStringLiteral("참고: 이 앱의 설정·임시 파일이 마지막으로 바뀐 날 "),
                                QStringLiteral("Hint: its settings/cache files last changed ")) +
                                  formatDateText(app.traceDate, true),
                              12, ui::secondary(), QFont::Normal));
    facts->addWidget(label(sourceText(app), 12, ui::secondary()));
    QStringList kind;
    if (!app.vendor.isEmpty())
        kind.append(L(QStringLiteral("제작사 "), QStringLiteral("Vendor ")) + app.vendor);
    if (!app.category.isEmpty()) kind.append(app.category);
    if (!kind.isEmpty()) {
        auto* k = para(kind.join(QStringLiteral(" · ")), 12, ui::secondary(), QFont::Normal);
        // Limits vendor and category to two lines: with a line spacing of 15 the maximum is 32
        // pixels. A very long category is cut off instead of pushing the buttons down.
        k->setMaximumHeight(QFontMetrics(ui::font(12)).lineSpacing() * 2 + 2);
        facts->addWidget(k);
    }
    header->addLayout(facts, 1);
    v->addLayout(header);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    deleteButton_ = new ProminentButton;
    deleteButton_->setTint(ui::red());
    deleteButton_->setLabelPixelSize(15);
    deleteButton_->setText(deleteLabel());
    connect(deleteButton_, &QPushButton::clicked, this, &UninstallView::confirmUninstall);
    buttons->addWidget(deleteButton_);
    QPushButton* finder =
        borderedButton(L(QStringLiteral("폴더에서 보기"), QStringLiteral("Show in Folder")));
    // Shown selected in its folder; the bundle itself is never opened.
    const QString bundle = app.path;
    connect(finder, &QPushButton::clicked, this, [bundle] { revealInFileManager(bundle); });
    buttons->addWidget(finder);
    QPushButton* ai = borderedButton(L(QStringLiteral("AI 상담"), QStringLiteral("Ask AI")));
    connect(ai, &QPushButton::clicked, this, &UninstallView::askAI);
    buttons->addWidget(ai);
    busyIndicator_ = new Spinner(20);
    buttons->addWidget(busyIndicator_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    v->addLayout(buttons);

    v->addWidget(buildCautions(app));
    v->addWidget(buildLeftovers());
    v->addStretch(1);
    return content;
}

QWidget* UninstallView::buildCautions(const AppRec& app) {
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(label(L(QStringLiteral("삭제 전에 확인할 것"), QStringLiteral("Check before deleting")), 15,
                       ui::primary(), QFont::DemiBold));
    const QString bullet = QStringLiteral("• ");
    const auto item = [&](const QString& text, const QColor& color) {
        v->addWidget(para(bullet + text, 13, color, QFont::Normal));
    };
    if (app.running)
        item(L(QStringLiteral(
                   "지금 실행 중입니다. 삭제하면 먼저 종료를 요청합니다. 저장하지 않은 작업이 있으면 먼저 "
                   "저장하세요."),
               QStringLiteral("It is running. Deleting asks it to quit first. Save any unsaved work.")),
             ui::orange());
    // The stored time is in milliseconds and is divided down to the seconds of Clock::now. The
    // limit is 7 × 24 × 3600 = 604800: a use 6 days ago (518400) counts, one 8 days ago (691200)
    // does not. An app without a recorded use is left out by the first test.
    const bool usedThisWeek =
        app.lastUsed && Clock::now() - double(app.lastUsed->toMSecsSinceEpoch()) / 1000.0 < 604800;
    if (usedThisWeek)
        item(L(QStringLiteral("최근 일주일 안에 쓴 앱입니다."),
               QStringLiteral("You used this app in the last week.")),
             ui::orange());
    if (app.fromStore)
        item(
            L(QStringLiteral("구독 중이면 앱스토어의 「구독」에서 따로 해지해야 요금이 멈춥니다."),
              QStringLiteral("If subscribed, cancel in the App Store's Subscriptions or billing continues.")),
            ui::secondary());
    else
        item(L(QStringLiteral("구독 중이면 해당 서비스 사이트에서 따로 해지해야 요금이 멈춥니다."),
               QStringLiteral("If subscribed, cancel on the service's site or billing continues.")),
             ui::secondary());
    // The folder check in the else branch is skipped for Flatpak apps, because flatpak removes
    // them and the user's rights on the parent folder say nothing about that.
    if (app.kind == AppKind::flatpak) {
        item(L(QStringLiteral(
                   "앱 자체는 Flatpak이 제거하며 휴지통에 들어가지 않습니다. 되살리려면 다시 설치하세요."),
               QStringLiteral(
                   "Flatpak uninstalls it; the app does not go to the Trash. Install it again to get it "
                   "back.")),
             ui::orange());
        if (app.systemWide)
            item(L(QStringLiteral("모든 사용자용으로 설치된 앱이라 제거할 때 관리자 암호를 물어봅니다."),
                   QStringLiteral(
                       "Installed for all users: uninstalling asks for an administrator password.")),
                 ui::secondary());
    } else if (!deletableByUser(app.path))
        item(L(QStringLiteral(
                   "관리자 권한이 필요한 앱일 수 있습니다. 실패하면 「폴더에서 보기」로 직접 휴지통에 "
                   "옮기세요."),
               QStringLiteral(
                   "May need admin rights. If it fails, use Show in Folder and move it yourself.")),
             ui::orange());
    item(L(QStringLiteral("이 앱이 만든 문서가 있다면 앱을 지워도 그대로 남습니다."),
           QStringLiteral("Documents made with this app stay where you saved them.")),
         ui::secondary());
    return fullWidthCard(body);
}

QWidget* UninstallView::buildLeftovers() {
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(label(L(QStringLiteral("함께 정리할 수 있는 파일"), QStringLiteral("Related files")),
                            15, ui::primary(), QFont::DemiBold));
    header->addStretch(1);
    // The heading shows the size of everything found, so it can be larger than what the Delete
    // button adds for the ticked rows.
    double total = 0;
    for (const LeftRec& rec : std::as_const(left_))
        total += rec.bytes;
    header->addWidget(label(formatBytes(total), 13, ui::secondary()));
    v->addLayout(header);
    // Loading is tested first: left_ is empty then too, and the pane would otherwise report that
    // no leftovers exist before the search has finished.
    if (leftLoading_) {
        v->addWidget(para(L(QStringLiteral("함께 정리할 파일을 찾고 있습니다…"),
                            QStringLiteral("Looking for related files…")),
                          13, ui::secondary(), QFont::Normal));
    } else if (left_.isEmpty()) {
        v->addWidget(
            para(L(QStringLiteral("이 앱이 남긴 설정이나 임시 파일을 찾지 못했습니다. 앱만 삭제됩니다."),
                   QStringLiteral("No leftover settings or cache files were found. Only the app is "
                                  "removed.")),
                 13, ui::secondary(), QFont::Normal));
    }
    if (!leftLoading_)
        for (qsizetype i = 0; i < left_.size(); ++i) {
            const LeftRec& rec = left_[i];
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            auto* toggle = new QCheckBox;
            // Set before the signal is connected, so filling in the initial state does not count
            // as a change by the user.
            toggle->setChecked(rec.on);
            toggle->setAccessibleName(rec.label);
            // The row index is captured, which holds only while left_ keeps its order. Code that
            // replaces the list rebuilds this pane afterwards, and setLeftoverOn checks the range
            // for a row of an old pane.
            connect(toggle, &QCheckBox::toggled, this, [this, i](bool on) { setLeftoverOn(i, on); });
            row->addWidget(toggle, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(3);
            auto* titleRow = new QHBoxLayout;
            titleRow->setSpacing(8);
            titleRow->addWidget(label(rec.label, 14, ui::primary(), QFont::Medium));
            // The badge depends on risky alone and the tick on the record's on value, so a row
            // marked as safe may still start unticked, as it does when another copy shares its
            // files.
            titleRow->addWidget(
                rec.risky ? badge(L(QStringLiteral("주의"), QStringLiteral("Caution")), ui::orange())
                          : badge(L(QStringLiteral("지워도 안전"), QStringLiteral("Safe")), ui::green()));
            titleRow->addStretch(1);
            texts->addLayout(titleRow);
            texts->addWidget(para(rec.why, 12, ui::secondary(), QFont::Normal));
            row->addLayout(texts, 1);
            row->addSpacing(8);
            row->addWidget(label(formatBytes(rec.bytes), 13, ui::primary(), QFont::Medium), 0, Qt::AlignTop);
            v->addLayout(row);
        }
    v->addWidget(
        para(L(QStringLiteral("「주의」 항목은 기본으로 꺼 두었습니다. 필요 없다고 확신할 때만 켜세요."),
               QStringLiteral("Caution items are off by default. Turn them on only if you are sure.")),
             12, ui::secondary(), QFont::Normal));
    return fullWidthCard(body);
}

} // namespace kv
