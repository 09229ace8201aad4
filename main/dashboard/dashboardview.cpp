/*
 * Keeps a sidebar of two lists, one page and one plan sheet in step with the store. A chosen row
 * or the Settings shortcut only writes the selection to the store; the store's fieldChanged signal
 * then reaches onField(), which runs the sync method for that field. Each sync method compares the
 * view with the store as it is now, so it may be called again without harm. Old pages and sheets
 * are hidden at once but deleted later, because their own handlers may still be running.
 */
#include "dashboard/dashboardview.h"

#include "core/text/text.h"
#include "dashboard/appspage.h"
#include "dashboard/guidepage.h"
#include "dashboard/historypage.h"
#include "dashboard/overviewpage.h"
#include "dashboard/pageparts.h"
#include "dashboard/plansheet.h"
#include "dashboard/settingspage.h"
#include "dashboard/style.h"
#include "dashboard/symbols.h"
#include "dashboard/tipspage.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {
namespace {

// The minimum and maximum bound the sidebar while the user drags the splitter; the ideal width is
// only the size asked for at the start.
constexpr int sidebarMin = 180;
constexpr int sidebarIdeal = 200;
constexpr int sidebarMax = 240;
constexpr int lowerListHeight = 100;
// Holds a row's DashTab as an int. makeList() writes it, and syncSidebar() and
// listSelectionChanged() read it back.
constexpr int tabRole = Qt::UserRole + 1;

// The item's margin and corner radius are repeated as numbers in SidebarDelegate::paint(), so the
// two must change together.
QString listStyle() {
    const QColor text = ui::primary();
    const QColor selected = ui::withAlpha(ui::primary(), 0.1);
    return QStringLiteral(
               "QListWidget { background: transparent; border: none; outline: 0; }"
               "QListWidget::item { color: %1; padding: 5px 8px; margin: 1px 10px; border-radius: 6px; }"
               "QListWidget::item:selected { color: %1; background: %2; }"
               "QListWidget::item:hover:!selected { background: transparent; }")
        .arg(text.name(QColor::HexArgb), selected.name(QColor::HexArgb));
}

// The sidebar's rows with a ring around the row that has the keyboard's focus.
class SidebarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The row is drawn first so that the ring lies on top of its background. The delegate's parent
    // must be the list, or no ring is drawn. For a row of 200 by 28 at the origin the ring runs
    // from (10.5, 1.5) to (189.5, 26.5), half a pixel inside the margins of the style sheet.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const auto* list = qobject_cast<const QWidget*>(parent());
        if (!(option.state & QStyle::State_HasFocus) || !list || !ui::hasKeyboardFocus(list)) return;
        // Along the row's rounded background (its margins in listStyle).
        ui::paintFocusRing(*painter, QRectF(option.rect).adjusted(10.5, 1.5, -10.5, -1.5), 6);
    }
};

// A plain child widget does not paint its palette's window color by itself, hence the auto fill.
void fillBackground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Said in the window when the desktop shows no tray icon: where the item went, how the window
// comes back and how the program ends, as closing the window does not end it.
QWidget* makeTrayNote() {
    auto* note = new QFrame;
    note->setObjectName(QStringLiteral("trayNote"));
    // The selector names this one frame: QLabel is a QFrame too, so a bare QFrame rule would also
    // give the labels inside the background and the rounded corners.
    note->setStyleSheet(QStringLiteral("QFrame#trayNote { background: %1; border-radius: 10px; }")
                            .arg(ui::withAlpha(ui::accent(), 0.1).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(note);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(
        symbolPixmap(QStringLiteral("menubar.rectangle"), ui::accent(), 16, note->devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = plainTextLabel(
        L(QStringLiteral("이 데스크톱은 트레이 아이콘을 보여 주지 않아 Kelvrin 창을 열었습니다. 창을 닫아도 "
                         "Kelvrin은 계속 실행되며, kelvrin을 다시 실행하면 창이 다시 열립니다. 끝내려면 이 "
                         "창에서 Ctrl+Q를 누르세요."),
          QStringLiteral("This desktop shows no tray icons, so Kelvrin opened its window. Closing it keeps "
                         "Kelvrin running; start kelvrin again to bring the window back. To quit, press "
                         "Ctrl+Q here.")),
        ui::font(13), ui::primary(), true);
    text->setObjectName(QStringLiteral("trayNoteText"));
    row->addWidget(text, 1);
    return note;
}

} // namespace

QList<DashPage>& registeredDashPages(); // dashhooks.cpp

// Starts with the built-in pages and lays the registered ones over them. A registered page for the
// apps tab takes the place of AppsView, one for a tab without a built-in page is appended, and of
// two registered for the same tab the later wins. The order here does not set the order of the
// sidebar.
QList<DashPage> dashPages() {
    QList<DashPage> pages{
        {DashTab::overview,
         [](DashStore* store, const DashAction& onAction) { return new OverviewView(store, onAction); }},
        {DashTab::apps, [](DashStore* store, const DashAction&) { return new AppsView(store); }},
        {DashTab::history, [](DashStore* store, const DashAction&) { return new HistoryView(store); }},
        {DashTab::settings, [](DashStore*, const DashAction&) { return new SettingsView; }},
        {DashTab::tips, [](DashStore* store, const DashAction&) { return new TipsPage(store); }},
        {DashTab::guide, [](DashStore*, const DashAction&) { return new GuidePage; }},
    };
    for (const DashPage& added : std::as_const(registeredDashPages())) {
        auto same =
            std::find_if(pages.begin(), pages.end(), [&](const DashPage& p) { return p.tab == added.tab; });
        if (same != pages.end())
            *same = added;
        else
            pages.append(added);
    }
    return pages;
}

// May name tabs that have no page, as makeList() leaves those out. A tab in neither this list nor
// the lower one gets no row, though the store can still select it.
const QList<DashTab>& DashboardView::mainListOrder() {
    static const QList<DashTab> order{DashTab::overview,  DashTab::history, DashTab::apps,
                                      DashTab::uninstall, DashTab::guide,   DashTab::settings};
    return order;
}

const QList<DashTab>& DashboardView::lowerListOrder() {
    static const QList<DashTab> order{DashTab::tips, DashTab::ai};
    return order;
}

// The pages are collected once, here; a page registered after the view is made does not appear in
// it.
DashboardView::DashboardView(DashStore* store, std::function<void(int)> onAction, QWidget* parent)
    : DashboardView(store, std::move(onAction), dashPages(), parent) {}

// pages_ is filled before the body runs because makeList() looks up in it which tabs get a row.
DashboardView::DashboardView(DashStore* store, std::function<void(int)> onAction, QList<DashPage> pages,
                             QWidget* parent)
    : QWidget(parent), store_(store), onAction_(std::move(onAction)), pages_(std::move(pages)) {
    ui::installLook();
    setMinimumSize(1000, 560);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->setHandleWidth(1);
    outer->addWidget(split);

    auto* sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setMinimumWidth(sidebarMin);
    sidebar->setMaximumWidth(sidebarMax);
    fillBackground(sidebar, ui::sidebarBackground());
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(0, 12, 0, 6);
    side->setSpacing(0);
    mainList_ = makeList(mainListOrder());
    mainList_->setObjectName(QStringLiteral("mainList"));
    side->addWidget(mainList_, 1);
    divider_ = new QWidget;
    auto* dividerLayout = new QHBoxLayout(divider_);
    dividerLayout->setContentsMargins(14, 0, 14, 0);
    auto* line = new QFrame;
    line->setFixedHeight(1);
    fillBackground(line, ui::withAlpha(ui::primary(), 0.12));
    dividerLayout->addWidget(line);
    side->addWidget(divider_);
    lowerList_ = makeList(lowerListOrder());
    lowerList_->setObjectName(QStringLiteral("lowerList"));
    lowerList_->setFixedHeight(lowerListHeight);
    lowerList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lowerList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    side->addWidget(lowerList_);
    // Until one of its pages exists the lower list and its divider stay out of sight.
    const bool lowerUsed = lowerList_->count() > 0;
    divider_->setVisible(lowerUsed);
    lowerList_->setVisible(lowerUsed);
    split->addWidget(sidebar);

    auto* detail = new QWidget;
    detail->setObjectName(QStringLiteral("detail"));
    fillBackground(detail, ui::windowBackground());
    // Holds the tray note at the top and below it the current page, which syncPage() swaps.
    host_ = new QVBoxLayout(detail);
    host_->setContentsMargins(0, 0, 0, 0);
    host_->setSpacing(0);
    trayNote_ = new QWidget;
    auto* noteMargins = new QVBoxLayout(trayNote_);
    noteMargins->setContentsMargins(30, 16, 30, 0);
    noteMargins->addWidget(makeTrayNote());
    host_->addWidget(trayNote_);
    split->addWidget(detail);
    // With these factors a wider window gives its extra width to the page, not to the sidebar.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({sidebarIdeal, 10000});

    // The key the tray menu shows beside Settings does the same in the window.
    auto* settingsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    connect(settingsKey, &QShortcut::activated, this, [this] { store_->setSelection(DashTab::settings); });

    // The signal tells only of later changes, so the calls below apply once what the store already
    // holds.
    connect(store_, &DashStore::fieldChanged, this, &DashboardView::onField);
    syncSidebar();
    syncPage();
    syncSheet();
    trayNote_->setVisible(store_->trayNote());
}

DashboardView::~DashboardView() = default;

// Makes a row for each tab of the order that has a page in pages_ and keeps the order given. The
// caller puts the list into a layout, which gives it its parent.
QListWidget* DashboardView::makeList(const QList<DashTab>& order) {
    auto* list = new QListWidget;
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFrameShape(QFrame::NoFrame);
    list->setIconSize(QSize(16, 16));
    list->setFont(ui::font(13));
    list->setStyleSheet(listStyle());
    list->viewport()->setAutoFillBackground(false);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideRight);
    // The list is the delegate's parent for two reasons: paint() asks it for the focus, and
    // setItemDelegate() does not take ownership.
    list->setItemDelegate(new SidebarDelegate(list));
    ui::drawsOwnFocusRing(list);
    list->installEventFilter(this);
    for (DashTab tab : order) {
        const bool exists =
            std::any_of(pages_.cbegin(), pages_.cend(), [tab](const DashPage& p) { return p.tab == tab; });
        if (!exists) continue;
        auto* item = new QListWidgetItem(symbolIcon(dashTabSymbol(tab), ui::accent(), 16), dashTabTitle(tab));
        item->setData(tabRole, static_cast<int>(tab));
        // Only the height matters; a width of 0 keeps long titles from asking for more room than
        // the sidebar has.
        item->setSizeHint(QSize(0, 28));
        list->addItem(item);
    }
    connect(list, &QListWidget::itemSelectionChanged, this, [this, list] { listSelectionChanged(list); });
    return list;
}

bool DashboardView::eventFilter(QObject* watched, QEvent* event) {
    // A list reached by Tab while the page shown is in the other one starts at its first row,
    // current but not chosen: the arrows or Space choose from there.
    auto* list = qobject_cast<QListWidget*>(watched);
    // NoUpdate leaves the selection alone, so the page shown stays. The test relies on
    // syncSidebar() clearing the current item of the list that does not hold the page. The event
    // is passed on, so the list still takes the focus.
    if (event->type() == QEvent::FocusIn && list && !list->currentItem() && list->count() > 0)
        list->setCurrentItem(list->item(0), QItemSelectionModel::NoUpdate);
    return QWidget::eventFilter(watched, event);
}

// The names must match those the store sends; a change of another field is ignored here.
void DashboardView::onField(const QString& name) {
    if (name == u"selection") {
        syncSidebar();
        syncPage();
    } else if (name == u"pending") {
        syncSheet();
    } else if (name == u"trayNote") {
        trayNote_->setVisible(store_->trayNote());
    }
}

// Both lists show the one page the store names: its row in one list, nothing in the other.
void DashboardView::syncSidebar() {
    // The rows are changed by code here, not by the user. The blocker holds back the list's
    // signals and syncing_ makes listSelectionChanged() return at once, so the change is not
    // written back to the store.
    syncing_ = true;
    const int selected = static_cast<int>(store_->selection());
    for (QListWidget* list : {mainList_, lowerList_}) {
        const QSignalBlocker block(list);
        // Stays null in the list without the selected tab; setCurrentItem() then clears the
        // current row as well as the selection.
        QListWidgetItem* match = nullptr;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(tabRole).toInt() == selected) match = list->item(i);
        list->clearSelection();
        list->setCurrentItem(match, match ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Clear);
        list->viewport()->update();
    }
    syncing_ = false;
}

// Turns a user's choice into a store selection. When a row of the lower list is chosen while the
// main list holds the page, both have a selected row for a moment; the store's signal then leads
// to syncSidebar(), which clears the main list.
void DashboardView::listSelectionChanged(QListWidget* list) {
    if (syncing_) return;
    const QList<QListWidgetItem*> chosen = list->selectedItems();
    if (chosen.isEmpty()) {
        // A list may not leave the window without a page: the store's choice stands.
        syncSidebar();
        return;
    }
    const auto tab = static_cast<DashTab>(chosen.first()->data(tabRole).toInt());
    // When the store already has this tab there is nothing to write, and the lists are only set
    // right again.
    if (tab != store_->selection())
        store_->setSelection(tab); // comes back through onField
    else
        syncSidebar();
}

// Does nothing while the wanted page is up, so its state survives a repeated selection. After a
// real switch the old page is given up and coming back makes a new one, so what must outlast a
// switch cannot live in the page's widgets.
void DashboardView::syncPage() {
    const DashTab wanted = store_->selection();
    if (pageTab_ == wanted && page_) return;
    if (page_) {
        // The page may be running the handler that switched pages (a help button, a link to
        // another page): it is taken off screen now and deleted once that handler is done.
        host_->removeWidget(page_);
        page_->hide();
        page_->deleteLater();
        page_ = nullptr;
    }
    pageTab_ = wanted;
    // A tab without a page leaves page_ null and the area empty; a later call for the same tab
    // then searches again.
    for (const DashPage& page : std::as_const(pages_)) {
        if (page.tab != wanted) continue;
        page_ = page.make(store_, onAction_);
        host_->addWidget(page_);
        break;
    }
}

// With no pending plan the sheet goes; with the same plan id it stays as it is; with another id it
// is replaced. If the sheet shows plan 4 and the store now holds plan 5, the first block drops the
// old sheet and a new one is made further down.
void DashboardView::syncSheet() {
    const std::optional<PendingPlan>& pending = store_->pending();
    if (sheet_ && (!pending || sheet_->planId() != pending->id)) {
        // Usually the sheet's own answer led here, from inside its button's handler.
        PlanSheet* old = sheet_;
        // Cleared before hide(), so that a call coming back here from it would not find the old
        // sheet.
        sheet_ = nullptr;
        old->hide();
        old->deleteLater();
    }
    if (!pending) return;
    if (!sheet_) sheet_ = new PlanSheet(*pending, this);
    // While the window is hidden the sheet is made but not opened; showEvent() opens it later. The
    // second test keeps an open sheet from being opened again.
    if (isVisible() && !sheet_->isVisible()) sheet_->open();
}

void DashboardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A plan that was waiting before the window opened shows once the window is up.
    QTimer::singleShot(0, this, [this] {
        // All is tested again because the plan may have been answered or the window hidden before
        // the timer fires.
        if (sheet_ && isVisible() && !sheet_->isVisible()) sheet_->open();
    });
}

} // namespace kv
