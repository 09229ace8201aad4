/*
 * Shows the free disk space and the items that can be cleaned up, and moves chosen items to the
 * Trash. The store holds the state: its fieldChanged signal reaches onField, which rebuilds the
 * list and refreshes the header and buttons. Items pass through listedStorageRows and
 * groupedStorageRows before they become cards and rows. Cleaning goes from a question in
 * confirmAndTrash to trashStorageItems, which waits for a running scan, and on to runTrashJob,
 * which moves the items in the background, takes them out of the store's list and asks for a new
 * scan. The Trash itself is measured separately for its sheet.
 */
#include "dashboard/storagetab.h"

#include "core/globals.h"
#include "core/handback.h"
#include "core/levels.h"
#include "core/text/text.h"
#include "dashboard/card.h"
#include "dashboard/dashhooks.h"
#include "dashboard/helpbutton.h"
#include "dashboard/pageparts.h"
#include "dashboard/pagescroll.h"
#include "dashboard/prominentbutton.h"
#include "dashboard/reveal.h"
#include "dashboard/spinner.h"
#include "dashboard/style.h"
#include "dashboard/trashsheet.h"
#include "platform/disk.h"
#include "platform/trash.h"
#include "storage/storage.h"
#include "storage/trashcontents.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace kv {
namespace {

constexpr int sideBlockWidth = 190;
constexpr int barHeight = 12;
// The least width of the filled part, so that a nearly full disk still shows a visible piece of
// colour.
constexpr qreal minBarFill = 8;

QPushButton* borderedButton(const QString& text, qreal pixelSize) {
    auto* button = new QPushButton(text);
    button->setFont(ui::font(pixelSize));
    // Inside a dialog an autoDefault button can become the one that Enter presses.
    button->setAutoDefault(false);
    return button;
}

// A one-line title that gives up its middle, not its end, when the row is narrow.
class MiddleElidedLabel : public QLabel {
public:
    // full_ keeps the whole title, because the label's own text is replaced by a shortened one
    // when space runs out. The tooltip still shows all of it.
    explicit MiddleElidedLabel(const QString& text, const QFont& font) : full_(text) {
        setTextFormat(Qt::PlainText);
        setFont(font);
        setText(text);
        setToolTip(text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QString fullText() const { return full_; }
    // Measured from full_ and not from the text on show. A hint taken from the shortened text
    // would keep the label narrow after the row has grown wide again.
    QSize sizeHint() const override {
        return {QFontMetrics(font()).horizontalAdvance(full_) + 2, QLabel::sizeHint().height()};
    }
    // Lets the layout squeeze the title down to 40 pixels. QLabel's own minimum for a plain
    // one-line text is the text's width, which would never leave anything to shorten.
    QSize minimumSizeHint() const override { return {40, QLabel::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Shortens from full_ each time, so a wider label gets its letters back.
        setText(QFontMetrics(font()).elidedText(full_, Qt::ElideMiddle, width()));
    }

private:
    QString full_;
};

// The free share of the disk as a filled capsule over a faint one.
class DiskBar : public QWidget {
public:
    DiskBar() {
        setFixedHeight(barHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumWidth(60);
    }
    // Takes a share from 0 to 1, as freeFraction returns it, and the colour of the filled part.
    void set(double fraction, const QColor& color) {
        fraction_ = fraction;
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal r = height() / 2.0;
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), r, r);
        p.fillPath(track, ui::withAlpha(ui::secondary(), 0.16));
        // At a width of 400 a share of 0.5 fills 200 pixels, while 0.01 would give 4 and is raised
        // to 8. The cap at the widget's width below keeps the raised value inside a very narrow
        // bar.
        const qreal fill = std::max(minBarFill, width() * fraction_);
        QPainterPath part;
        part.addRoundedRect(QRectF(0, 0, std::min<qreal>(fill, width()), height()), r, r);
        p.fillPath(part, color_);
    }

private:
    double fraction_ = 0;
    QColor color_;
};

// A card whose content takes its full width and the height its wrapped texts need (the card's
// own top-left alignment would size the content by its size hint and cut wrapped lines).
Card* fullWidthCard() {
    auto* card = new Card;
    // An empty alignment lets the layout stretch its content over the whole card.
    card->body()->setAlignment(Qt::Alignment());
    return card;
}

// Turns the safety of an item into a small coloured capsule. The switch handles each case without
// a default, so a compiler can warn when a new ItemSafety value has no text here.
QLabel* safetyBadge(ItemSafety safety) {
    QString text;
    QColor color;
    switch (safety) {
    case ItemSafety::safe:
        text = L(QStringLiteral("지워도 안전"), QStringLiteral("Safe"));
        color = ui::green();
        break;
    case ItemSafety::caution:
        text = L(QStringLiteral("주의"), QStringLiteral("Caution"));
        color = ui::orange();
        break;
    case ItemSafety::viewOnly:
        text = L(QStringLiteral("보기만"), QStringLiteral("View only"));
        color = ui::gray();
        break;
    }
    QLabel* badge = plainTextLabel(text, ui::font(11, QFont::DemiBold), color);
    badge->setObjectName(QStringLiteral("safetyBadge"));
    const QFontMetrics metrics(badge->font());
    const int h = metrics.height() + 6;
    // The fixed size leaves room around the text for the rounded ends: 16 pixels of padding and 2
    // spare ones in width, 6 in height.
    badge->setFixedSize(metrics.horizontalAdvance(text) + 16 + 2, h);
    badge->setAlignment(Qt::AlignCenter);
    // The colour is written with its alpha (HexArgb), since the plain name would drop it and paint
    // a solid badge. The radius is half the height, which makes the ends round: a height of 20
    // gives 10.
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; }")
                             .arg(ui::withAlpha(color, 0.16).name(QColor::HexArgb))
                             .arg(h / 2));
    return badge;
}

// The number stands between two separately translated pieces, so 7 gives "and 7 more" in English.
// Korean has its own sentence and skips translate.
QString moreLine(qsizetype more) {
    const QString n = QString::number(more);
    return isKorean()
               ? QStringLiteral("외 ") + n + QStringLiteral("개 — 「안전한 것 모두 정리」에 포함됩니다")
               : translate(QStringLiteral("and ")) + n + translate(QStringLiteral(" more"));
}

// moved holds the paths that really went to the Trash. tried counts the whole request, including
// items the check turned away, so a smaller moved means that something stayed behind.
struct TrashResult {
    QSet<QString> moved;
    qsizetype tried = 0;
};

// Works in two steps: the first lambda checks and moves the files in the background and touches
// only its own copy of the items, and the second takes the result to the store. The store is
// changed in the second step only.
void runTrashJob(QPointer<DashStore> store, DashAction onAction, QList<StorageItem> items) {
    const auto move = [items] {
        TrashResult result;
        result.tried = items.size();
        for (const StorageItem& item : items) {
            // Checked again right before the move: the disk may have changed since the question,
            // and an item whose path now leads elsewhere counts as not moved.
            if (trashCheck(item, home) != TrashCheck::allowed) continue;
            // A failed move does not stop the loop. The item is just missing from moved, stays in
            // the list and leads to the alert.
            if (platform::moveToTrash(item.path).ok()) result.moved.insert(item.path);
        }
        return result;
    };
    // The store is the context: a window closed meanwhile drops no result the store still needs.
    runInBackground(store.data(), move, [store = store.data(), onAction](const TrashResult& result) {
        // Starts from the store's list as it is now, not as it was when the job began, and removes
        // by path. Anything that changed in the list meanwhile is kept.
        QList<StorageItem> left = store->storageItems();
        left.erase(std::remove_if(left.begin(), left.end(),
                                  [&](const StorageItem& i) { return result.moved.contains(i.path); }),
                   left.end());
        store->setStorageItems(left);
        if (result.moved.size() < result.tried && dashHooks().alert)
            dashHooks().alert(L(QStringLiteral("일부는 옮기지 못했습니다"),
                                QStringLiteral("Some items could not be moved")),
                              L(QStringLiteral("사용 중이거나 권한이 없는 항목입니다. 나머지는 옮겼습니다."),
                                QStringLiteral("They are in use or protected. The rest were moved.")),
                              {L(QStringLiteral("확인"), QStringLiteral("OK"))});
        // Asks for a fresh scan, with the same action as the Rescan button, even when some or all
        // of the moves failed.
        if (onAction) onAction(20);
    });
}

} // namespace

// An item without an explanation is dropped here. As safeItems also goes through this function,
// such an item is neither shown nor counted nor cleaned with the rest.
QList<StorageRow> listedStorageRows(const QList<StorageItem>& items) {
    QList<StorageRow> rows;
    for (const StorageItem& item : items)
        if (const std::optional<ItemExplanation> e = storageItemExplanation(item))
            rows.append({item, e->safety, e->text});
    return rows;
}

// Gathers rows by category, then puts the largest first, both inside a group and among the groups.
// Rows of 5 and 4 in one category and 8 in another give totals of 9 and 8, so the first category
// leads although the biggest single row is in the second.
QList<StorageGroup> groupedStorageRows(const QList<StorageRow>& rows) {
    QList<StorageGroup> groups;
    for (const StorageRow& row : rows) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const StorageGroup& g) { return g.category == row.item.category; });
        if (it == groups.end()) {
            groups.append({row.item.category, {}, 0});
            // append may move the list's storage, so the iterator is taken again and points to the
            // new group.
            it = groups.end() - 1;
        }
        it->rows.append(row);
        it->total += row.item.bytes;
    }
    for (StorageGroup& group : groups)
        std::stable_sort(group.rows.begin(), group.rows.end(), [](const StorageRow& a, const StorageRow& b) {
            // The stable sort leaves rows of equal size in the order they came in, so they do not
            // swap places between rebuilds of the same list.
            return a.item.bytes > b.item.bytes;
        });
    std::stable_sort(groups.begin(), groups.end(),
                     [](const StorageGroup& a, const StorageGroup& b) { return a.total > b.total; });
    return groups;
}

// Always returns a value from 0 to 1 that DiskBar can draw: 50 free of 200 gives 0.25, more free
// than the capacity gives 1, and a negative amount gives 0.
double freeFraction(double freeBytes, double capacity) {
    // Written as a negation so that NaN ends here too, together with zero and negative capacities.
    // refreshHeader passes 0 when the capacity is unknown.
    if (!(capacity > 0)) return 0;
    const double f = freeBytes / capacity;
    if (std::isnan(f) || f < 0) return 0;
    return std::min(f, 1.0);
}

QString storageAskAIQuestion(const StorageItem& item) {
    const QString t = storageItemTitle(item.title);
    QString p = item.path;
    // Shortens the path for the question, so that /Users/me/Library becomes ~/Library. An empty
    // home must be kept out, because replacing an empty string would put a ~ around every
    // character.
    if (!home.isEmpty()) p.replace(home, QStringLiteral("~"));
    if (isKorean())
        return QStringLiteral("내 맥에 있는 「") + t + QStringLiteral("」(") + p +
               QStringLiteral(")가 무엇인지 초보자도 알 수 있게 설명해 주세요. 지워도 되는지, 지우면 어떻게 "
                              "되는지도 알려 주세요.");
    return translate(QStringLiteral("Please explain in plain words what \"")) + t + QStringLiteral("\" (") +
           p +
           translate(
               QStringLiteral(") on my Mac is, whether it is safe to delete, and what happens if I do."));
}

// Moves the items now or, during a scan, once storageScanning has turned false. The items and the
// callback are copied into the waiting lambda, so the page that asked may be gone by then.
void trashStorageItems(DashStore* store, const DashAction& onAction, const QList<StorageItem>& items) {
    QPointer<DashStore> guard(store);
    if (!store->storageScanning()) {
        runTrashJob(guard, onAction, items);
        return;
    }
    // A scan that started before the move would list the moved items again: the move waits for it.
    auto* waiter = new QObject(store);
    // The waiter is the context of this connection and a child of the store, so a store that goes
    // away takes both with it and the move never starts.
    QObject::connect(store, &DashStore::fieldChanged, waiter,
                     [waiter, guard, onAction, items](const QString& name) {
                         if (name != u"storageScanning" || !guard || guard->storageScanning()) return;
                         waiter->deleteLater();
                         // deleteLater only acts once control is back in the event loop.
                         // Disconnecting first makes sure that a further fieldChanged before then
                         // cannot start the same move twice.
                         QObject::disconnect(guard, nullptr, waiter, nullptr);
                         runTrashJob(guard, onAction, items);
                     });
}

// ---------------------------------------------------------------------------------------------

StorageTab::StorageTab(DashStore* store, DashAction onAction, QWidget* parent)
    : QWidget(parent), store_(store), onAction_(std::move(onAction)) {
    // Lays out the whole page once: header card, buttons, note, scanning card, empty state and an
    // empty column for the groups. Later changes only fill in texts, show or hide parts and
    // rebuild that column.
    const PageScroll body = makePageScroll(this, QMargins(36, 26, 36, 26), 20);
    scroll_ = body.scroll;
    scroll_->setObjectName(QStringLiteral("storageScroll"));
    QVBoxLayout* page = body.column;

    // Header card: free space, the bar, what can go safely.
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(32);
    auto* diskBlock = new QWidget;
    diskBlock->setFixedWidth(sideBlockWidth);
    auto* diskColumn = new QVBoxLayout(diskBlock);
    diskColumn->setContentsMargins(0, 0, 0, 0);
    diskColumn->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(plainTextLabel(L(QStringLiteral("디스크 여유"), QStringLiteral("Disk free")),
                                       ui::font(13, QFont::DemiBold), ui::secondary()));
    titleRow->addWidget(helpButton(store_, 6));
    titleRow->addStretch(1);
    diskColumn->addLayout(titleRow);
    // Text and colour come from refreshHeader. The same goes for the capacity and the reclaimable
    // amount, which start out empty as well.
    diskFree_ = plainTextLabel(QString(), ui::font(44, QFont::Bold, true), ui::green());
    diskFree_->setObjectName(QStringLiteral("diskFree"));
    diskColumn->addWidget(diskFree_);
    capacity_ = plainTextLabel(QString(), ui::font(14), ui::secondary());
    capacity_->setObjectName(QStringLiteral("diskCapacity"));
    diskColumn->addWidget(capacity_);
    headerRow->addWidget(diskBlock, 0, Qt::AlignVCenter);
    bar_ = new DiskBar;
    bar_->setObjectName(QStringLiteral("diskBar"));
    headerRow->addWidget(bar_, 1, Qt::AlignVCenter);
    auto* reclaimBlock = new QWidget;
    reclaimBlock->setFixedWidth(sideBlockWidth);
    auto* reclaimColumn = new QVBoxLayout(reclaimBlock);
    reclaimColumn->setContentsMargins(0, 0, 0, 0);
    reclaimColumn->setSpacing(6);
    QLabel* reclaimTitle =
        plainTextLabel(L(QStringLiteral("안전하게 줄일 수 있는 용량"), QStringLiteral("Safely reclaimable")),
                       ui::font(13, QFont::DemiBold), ui::secondary(), true);
    reclaimTitle->setAlignment(Qt::AlignRight | Qt::AlignTop);
    reclaimColumn->addWidget(reclaimTitle);
    reclaimable_ = plainTextLabel(QString(), ui::font(30, QFont::DemiBold, true), ui::primary());
    reclaimable_->setObjectName(QStringLiteral("reclaimable"));
    reclaimable_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    reclaimColumn->addWidget(reclaimable_);
    headerRow->addWidget(reclaimBlock, 0, Qt::AlignVCenter);
    auto* headerCard = fullWidthCard();
    headerCard->body()->addWidget(header);
    page->addWidget(headerCard);

    // The buttons.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    cleanAll_ = new ProminentButton;
    cleanAll_->setObjectName(QStringLiteral("cleanAllSafe"));
    cleanAll_->setText(L(QStringLiteral("안전한 것 모두 정리"), QStringLiteral("Clean all safe items")));
    cleanAll_->setLabelPixelSize(15);
    cleanAll_->setMinimumLabelWidth(150);
    connect(cleanAll_, &QPushButton::clicked, this, &StorageTab::confirmCleanAllSafe);
    buttons->addWidget(cleanAll_);
    trash_ = borderedButton(L(QStringLiteral("휴지통 정리"), QStringLiteral("Trash")), 15);
    trash_->setObjectName(QStringLiteral("trashButton"));
    // Keeps the plain buttons at least as tall as the prominent one beside them.
    trash_->setMinimumHeight(cleanAll_->sizeHint().height());
    connect(trash_, &QPushButton::clicked, this, &StorageTab::openTrash);
    buttons->addWidget(trash_);
    rescan_ = borderedButton(L(QStringLiteral("다시 검사"), QStringLiteral("Rescan")), 15);
    rescan_->setObjectName(QStringLiteral("rescanButton"));
    rescan_->setMinimumHeight(cleanAll_->sizeHint().height());
    connect(rescan_, &QPushButton::clicked, this, [this] {
        if (onAction_) onAction_(20);
    });
    buttons->addWidget(rescan_);
    buttons->addStretch(1);
    page->addLayout(buttons);

    QLabel* note = plainTextLabel(
        L(QStringLiteral("지워도 앱과 작업물이 망가지지 않는 것만 보여 드립니다. 「정리하기」를 누르면 "
                         "휴지통으로 옮기며, "
                         "휴지통에서 되돌릴 수 있습니다. 디스크 공간은 휴지통을 비워야 확보됩니다."),
          QStringLiteral(
              "Only things that are safe to remove are listed. Cleaning moves them to the Trash, where you "
              "can undo. Disk space is freed once you empty the Trash.")),
        ui::font(13), ui::secondary(), true);
    note->setObjectName(QStringLiteral("storageNote"));
    page->addWidget(note);

    // Scanning card.
    auto* scanningRow = new QWidget;
    auto* scanningLayout = new QHBoxLayout(scanningRow);
    scanningLayout->setContentsMargins(0, 0, 0, 0);
    scanningLayout->setSpacing(16);
    scanningLayout->addWidget(new Spinner(24), 0, Qt::AlignVCenter);
    auto* scanningText = new QVBoxLayout;
    scanningText->setSpacing(4);
    scanningText->addWidget(
        plainTextLabel(L(QStringLiteral("디스크를 점검하고 있습니다"), QStringLiteral("Checking your disk")),
                       ui::font(17, QFont::DemiBold), ui::primary(), true));
    scanningText->addWidget(
        plainTextLabel(L(QStringLiteral("맥 안에서 지워도 되는 것을 찾는 중입니다. 잠시만 기다려 주세요."),
                         QStringLiteral("Looking for things that are safe to remove. This takes a moment.")),
                       ui::font(13), ui::secondary(), true));
    scanningLayout->addLayout(scanningText, 1);
    auto* scanningCard = fullWidthCard();
    scanningCard->setObjectName(QStringLiteral("scanningCard"));
    scanningCard->body()->addWidget(scanningRow);
    scanningCard_ = scanningCard;
    page->addWidget(scanningCard_);

    // Empty state.
    emptyState_ = new QWidget;
    emptyState_->setObjectName(QStringLiteral("emptyState"));
    auto* emptyColumn = new QVBoxLayout(emptyState_);
    emptyColumn->setContentsMargins(0, 8, 0, 0);
    emptyColumn->setSpacing(10);
    emptyColumn->addWidget(
        plainTextLabel(L(QStringLiteral("지금 당장 정리해야 할 큰 용량의 항목은 없습니다."),
                         QStringLiteral("Nothing large needs cleaning up right now.")),
                       ui::font(15), ui::secondary(), true));
    emptyColumn->addSpacing(4);
    emptyColumn->addWidget(plainTextLabel(
        L(QStringLiteral("직접 앱 목록을 점검하여 삭제하실 수 있습니다."),
          QStringLiteral("You can also review your apps yourself and remove the ones you don't need.")),
        ui::font(15), ui::secondary(), true));
    auto* review = new ProminentButton;
    review->setObjectName(QStringLiteral("reviewApps"));
    review->setText(L(QStringLiteral("앱 삭제 검토하기"), QStringLiteral("Review apps to remove")));
    review->setTint(ui::accent());
    review->setLabelPixelSize(15);
    connect(review, &QPushButton::clicked, this, [this] { selectDashTab(store_, DashTab::uninstall); });
    emptyColumn->addWidget(review, 0, Qt::AlignLeft);
    page->addWidget(emptyState_);

    // Holds one card for each category. rebuildList empties and refills it, so nothing else may be
    // put into this layout.
    groups_ = new QVBoxLayout;
    groups_->setSpacing(20);
    page->addLayout(groups_);
    page->addStretch(1);

    // Taken before the connection, so that the first phase change is compared with the real phase
    // and not with a default.
    phase_ = store_->phase();
    connect(store_, &DashStore::fieldChanged, this, &StorageTab::onField);
    // fieldChanged only reports later changes, so the present state is drawn by hand. The list
    // comes before the buttons, because refreshButtons sets the Clean buttons that rebuildList
    // creates.
    refreshHeader();
    rebuildList();
    refreshButtons();
    // First visit without a list: ask for one.
    if (store_->storageItems().isEmpty() && !store_->storageScanning() && onAction_) onAction_(20);
}

StorageTab::~StorageTab() = default;

// Also true while no scan time is recorded. A page opened for the first time therefore shows the
// scanning card and not the message that nothing needs cleaning.
bool StorageTab::scanning() const {
    return store_->storageScanning() || !store_->storageAt().isValid();
}

// The single source for the reclaimable total, the state of the clean-all button and the items it
// moves, so the three agree. Items marked caution are left out and can only be cleaned from their
// own row.
QList<StorageItem> StorageTab::safeItems() const {
    QList<StorageItem> items;
    for (const StorageRow& row : listedStorageRows(store_->storageItems()))
        if (row.safety == ItemSafety::safe) items.append(row.item);
    return items;
}

QColor StorageTab::diskColor() const {
    return ui::levelColor(diskLevel(store_->diskNow()).level);
}

QString StorageTab::reclaimableText() const {
    return reclaimable_->text();
}

// isVisibleTo answers for the card within this page. isVisible would be false whenever the page
// itself is not on screen.
bool StorageTab::showsScanningCard() const {
    return scanningCard_->isVisibleTo(this);
}

bool StorageTab::showsEmptyState() const {
    return emptyState_->isVisibleTo(this);
}

void StorageTab::onField(const QString& name) {
    if (name == u"storageItems" || name == u"storageScanning" || name == u"storageAt") {
        // The rebuild has to come before refreshButtons: the new rows' Clean buttons start enabled
        // and would stay so during a scan or an optimization.
        rebuildList();
        refreshHeader();
        refreshButtons();
    } else if (name == u"diskNow") {
        refreshHeader();
    } else if (name == u"phase") {
        refreshButtons();
        // The sheet exists only after the Trash was first opened. Until then there is nothing to
        // tell, and openTrash passes the phase itself.
        if (sheet_) sheet_->setOptimizing(store_->phase() != 0);
        // Swaps in the new phase and keeps the old one, so only a change from nonzero to 0 asks
        // for a scan. phase_ is already up to date if that request leads to another signal.
        const int previous = std::exchange(phase_, store_->phase());
        // An optimization ended or was refused: the disk may have changed.
        if (previous != 0 && phase_ == 0 && onAction_) onAction_(20);
    }
}

void StorageTab::refreshHeader() {
    const QColor color = diskColor();
    diskFree_->setText(formatBytes(store_->diskNow()));
    ui::setTextColor(diskFree_, color);
    // Asked afresh each time: the file system that holds the home folder, whose free space shows.
    const double capacity = platform::fileSystemCapacity(home).value_or(0);
    // An unknown capacity hides the line instead of showing a size of 0. The bar then gets a share
    // of 0 and draws only its minimum fill.
    capacity_->setVisible(capacity > 0);
    if (capacity > 0)
        capacity_->setText(L(QStringLiteral("전체 "), translate(QStringLiteral("of "))) +
                           formatBytes(capacity));
    static_cast<DiskBar*>(bar_)->set(freeFraction(store_->diskNow(), capacity), color);
    double safeTotal = 0;
    for (const StorageItem& item : safeItems())
        safeTotal += item.bytes;
    // A total taken during a scan could be out of date, so dots stand in for it, in the fainter
    // colour that also marks a total of 0.
    reclaimable_->setText(scanning() ? QStringLiteral("…") : formatBytes(safeTotal));
    ui::setTextColor(reclaimable_, !scanning() && safeTotal > 0 ? ui::primary() : ui::secondary());
    cleanAll_->setTint(color);
}

// Phase 0 counts as idle. Cleaning needs both an idle phase and no running scan, opening the Trash
// needs only the idle phase, and a rescan needs only that no scan is running.
void StorageTab::refreshButtons() {
    const bool idle = store_->phase() == 0;
    cleanAll_->setEnabled(idle && !store_->storageScanning() && !safeItems().isEmpty());
    trash_->setEnabled(idle);
    rescan_->setEnabled(!store_->storageScanning());
    // A row's Clean waits for a running scan too, which would list the moved item again.
    for (QPushButton* button : std::as_const(rowCleanButtons_))
        button->setEnabled(idle && !store_->storageScanning());
}

void StorageTab::rebuildList() {
    const QList<StorageRow> listed = listedStorageRows(store_->storageItems());
    scanningCard_->setVisible(scanning());
    emptyState_->setVisible(!scanning() && listed.isEmpty());
    // Emptied before the old rows go, as refreshButtons would otherwise reach buttons that are
    // about to be deleted.
    rowCleanButtons_.clear();
    while (QLayoutItem* item = groups_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The old card lives on until the event loop deletes it. Hiding it keeps it from being
            // drawn among the new ones.
            w->hide();
            w->deleteLater(); // a row's own button may be the one whose handler led here
        }
        // takeAt hands over the layout item, and deleting it leaves its widget alone.
        delete item;
    }
    for (const StorageGroup& group : groupedStorageRows(listed))
        groups_->addWidget(makeGroup(group));
}

// Builds the card of one category. The total in its title covers all rows of the group, also those
// beyond shownRowsPerGroup that are only counted in the last line.
QWidget* StorageTab::makeGroup(const StorageGroup& group) {
    Card* card = fullWidthCard();
    card->setObjectName(QStringLiteral("storageGroup"));
    auto* column = new QVBoxLayout;
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    QLabel* title =
        plainTextLabel(storageCategoryTitle(group.category), ui::font(17, QFont::DemiBold), ui::primary());
    title->setObjectName(QStringLiteral("groupTitle"));
    header->addWidget(title);
    header->addStretch(1);
    QLabel* total = plainTextLabel(formatBytes(group.total), ui::font(15, QFont::Medium), ui::secondary());
    total->setObjectName(QStringLiteral("groupTotal"));
    header->addWidget(total);
    column->addLayout(header);
    for (qsizetype i = 0; i < group.rows.size() && i < shownRowsPerGroup; ++i)
        column->addWidget(makeRow(group.rows[i]));
    if (group.rows.size() > shownRowsPerGroup) {
        QLabel* more = plainTextLabel(moreLine(group.rows.size() - shownRowsPerGroup), ui::font(12),
                                      ui::secondary(), true);
        more->setObjectName(QStringLiteral("moreLine"));
        column->addWidget(more);
    }
    card->body()->addLayout(column);
    return card;
}

// Builds one row: title and badge over the explanation, then the size and the buttons. View-only
// items get a button that shows them in their folder, and all others get Clean.
QWidget* StorageTab::makeRow(const StorageRow& row) {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("storageRow"));
    auto* h = new QHBoxLayout(widget);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    auto* text = new QVBoxLayout;
    text->setSpacing(5);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* title = new MiddleElidedLabel(storageItemTitle(row.item.title), ui::font(14, QFont::Medium));
    title->setObjectName(QStringLiteral("rowTitle"));
    ui::setTextColor(title, ui::primary());
    titleRow->addWidget(title, 0);
    titleRow->addWidget(safetyBadge(row.safety), 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    text->addLayout(titleRow);
    QLabel* explanation = plainTextLabel(row.explanation, ui::font(12), ui::secondary(), true);
    explanation->setObjectName(QStringLiteral("rowExplanation"));
    text->addWidget(explanation);
    h->addLayout(text, 1);
    h->addSpacing(8);
    QLabel* size = plainTextLabel(formatBytes(row.item.bytes), ui::font(14, QFont::Medium), ui::primary());
    size->setObjectName(QStringLiteral("rowSize"));
    // A fixed width lines up the sizes, and the buttons after them, from row to row.
    size->setFixedWidth(72);
    size->setAlignment(Qt::AlignRight | Qt::AlignTop);
    h->addWidget(size, 0, Qt::AlignTop);
    QPushButton* ask = borderedButton(L(QStringLiteral("AI 상담"), QStringLiteral("Ask AI")), 13);
    ask->setObjectName(QStringLiteral("askAI"));
    const StorageItem item = row.item; // the row's own copy: the list may change under a question
    connect(ask, &QPushButton::clicked, this, [this, item] { askAI(item); });
    h->addWidget(ask, 0, Qt::AlignTop);
    if (row.safety == ItemSafety::viewOnly) {
        QPushButton* show = borderedButton(
            L(QStringLiteral("폴더에서 보기"), QStringLiteral("Show in Folder")), 13);
        show->setObjectName(QStringLiteral("showItem"));
        connect(show, &QPushButton::clicked, this, [item] { revealInFileManager(item.path); });
        h->addWidget(show, 0, Qt::AlignTop);
    } else {
        QPushButton* clean = borderedButton(L(QStringLiteral("정리하기"), QStringLiteral("Clean")), 13);
        clean->setObjectName(QStringLiteral("cleanItem"));
        connect(clean, &QPushButton::clicked, this, [this, item] { confirmClean(item); });
        // Registered so that refreshButtons can turn it on and off. The Ask AI and Show buttons
        // are not, since they move nothing and stay usable during a scan.
        rowCleanButtons_.append(clean);
        h->addWidget(clean, 0, Qt::AlignTop);
    }
    return widget;
}

void StorageTab::askAI(const StorageItem& item) {
    // The question is stored before the tab changes, so it is already there when the selection
    // signals.
    store_->setAiPrefill(storageAskAIQuestion(item));
    store_->setSelection(DashTab::ai);
}

void StorageTab::confirmClean(const StorageItem& item) {
    const QString t = storageItemTitle(item.title);
    // Korean puts the title between its own brackets, while the other languages fill it into the
    // %@ of a translated format.
    confirmAndTrash({item}, isKorean() ? QStringLiteral("「") + t + QStringLiteral("」을 정리할까요?")
                                       : localizedFormat(QStringLiteral("Clean up \"%@\"?"), t));
}

void StorageTab::confirmCleanAllSafe() {
    confirmAndTrash(safeItems(), L(QStringLiteral("「지워도 안전」 항목을 모두 정리할까요?"),
                                   QStringLiteral("Clean up all items marked Safe?")));
}

// Asks once for the whole batch and starts the move only on a clear yes. Both the single Clean and
// the clean-all button end up here.
void StorageTab::confirmAndTrash(const QList<StorageItem>& items, const QString& question) {
    QList<StorageItem> kept;
    double sum = 0;
    // What may never go is left out without a word; an item changed since the scan is asked
    // about, and the move reports it as not moved.
    for (const StorageItem& item : items)
        if (trashCheck(item, home) != TrashCheck::refused) {
            kept.append(item);
            // Adds up only what is kept, so the size in the question matches the items that will
            // be tried.
            sum += item.bytes;
        }
    // With nothing left to move, no question is asked.
    if (kept.isEmpty()) return;
    const QString info =
        L(QStringLiteral("휴지통으로 옮깁니다. 휴지통에서 되돌릴 수 있습니다.\n옮기는 용량: "),
          translate(QStringLiteral("Moved to the Trash, so you can undo.\nSize: "))) +
        formatBytes(sum) +
        L(QStringLiteral("\n디스크 공간은 「휴지통 정리」에서 비워야 실제로 확보됩니다."),
          translate(QStringLiteral("\nDisk space is only freed once you empty the Trash.")));
    // The answer is the index of the pressed button, so 0 is Move to Trash. Without an alert hook
    // it is -1 and nothing is moved unasked.
    const int answer =
        dashHooks().alert
            ? dashHooks().alert(question, info,
                                {L(QStringLiteral("휴지통으로 옮기기"), QStringLiteral("Move to Trash")),
                                 L(QStringLiteral("취소"), QStringLiteral("Cancel"))})
            : -1;
    if (answer != 0) return;
    // The alert may have outlived this page's store connection; the move needs only the store.
    trashStorageItems(store_, onAction_, kept);
}

void StorageTab::openTrash() {
    // The sheet is made at the first opening and then reused, which also keeps its signals from
    // being connected twice.
    if (!sheet_) {
        sheet_ = new TrashSheet(this);
        connect(sheet_, &TrashSheet::openTrashRequested, this, [] { openTrashInFileManager(); });
        connect(sheet_, &TrashSheet::emptyRequested, this, [this] {
            if (onAction_) onAction_(5);
        });
    }
    sheet_->setOptimizing(store_->phase() != 0);
    // Runs before open, so the sheet appears without the figures of the last visit.
    measureTrash();
    sheet_->open();
}

void StorageTab::measureTrash() {
    // Each call takes the next number. If measurement 1 ends after measurement 2 has begun, its 1
    // no longer matches the 2 in trashGeneration_ and the result is dropped.
    const quint64 generation = ++trashGeneration_;
    trashBytes_.reset();
    trashFailed_ = false;
    // No value and no failure together mean that the measurement is still running.
    if (sheet_) sheet_->setMeasurement(std::nullopt, false);
    // The page is the context: a page left meanwhile takes no result, and only the newest
    // measurement is shown, whichever ends first.
    runInBackground(
        this, [] { return Storage::readTrash(); },
        [this, generation](const Storage::TrashContents& contents) {
            if (generation != trashGeneration_) return;
            // A Trash that could not be read is kept apart from an empty one: failure leaves
            // trashBytes_ without a value, while an empty Trash that was measured has a real one.
            trashFailed_ = !contents.measured();
            if (trashFailed_)
                trashBytes_.reset();
            else
                trashBytes_ = contents.bytes;
            if (sheet_) sheet_->setMeasurement(trashBytes_, trashFailed_);
        });
}

} // namespace kv
