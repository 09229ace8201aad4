#pragma once
// The Storage sub-tab of the Overview: free disk space against the capacity of the file system
// that holds the home folder, what can be reclaimed safely, and one card per storage category
// with the items the scanner's explanation rule lets through. Items go to the Trash only after a
// confirmation; the page never scans itself (it sends code 20) and never deletes (the Trash
// sheet hands emptying to the Trash plan, code 5).
#include "dashboard/dashstore.h"
#include "dashboard/trashsheet.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kv {

using DashAction = std::function<void(int)>;
class ProminentButton;

struct StorageRow {
    StorageItem item;
    ItemSafety safety = ItemSafety::safe;
    QString explanation;
};
struct StorageGroup {
    QString category;
    QList<StorageRow> rows;
    double total = 0;
};

// The items the explanation rule lets through, in list order.
QList<StorageRow> listedStorageRows(const QList<StorageItem>& items);
// By category; rows by size, groups by total, largest first, equal ones in their order.
QList<StorageGroup> groupedStorageRows(const QList<StorageRow>& rows);
// The free share of the capacity, 0...1; 0 when the capacity is unknown.
double freeFraction(double freeBytes, double capacity);
// The question the AI page is handed for one item.
QString storageAskAIQuestion(const StorageItem& item);

// Moves the items to the Trash on a background thread once no scan runs, then takes the moved
// ones out of the store's list, reports a partial failure and asks for a scan. Outlives the page
// that started it: only the store and onAction are used.
void trashStorageItems(DashStore* store, const DashAction& onAction, const QList<StorageItem>& items);

class StorageTab : public QWidget {
    Q_OBJECT
public:
    StorageTab(DashStore* store, DashAction onAction, QWidget* parent = nullptr);
    ~StorageTab() override;

    static constexpr int shownRowsPerGroup = 8;

    // The buttons' actions.
    void confirmClean(const StorageItem& item);
    void confirmCleanAllSafe();
    void openTrash();
    void askAI(const StorageItem& item);

    ProminentButton* cleanAllButton() const { return cleanAll_; }
    QPushButton* trashButton() const { return trash_; }
    QPushButton* rescanButton() const { return rescan_; }
    TrashSheet* trashSheet() const { return sheet_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QString reclaimableText() const;
    bool showsScanningCard() const;
    bool showsEmptyState() const;
    // The Trash's size in bytes as last measured; none while measuring or when it failed.
    std::optional<double> trashBytes() const { return trashBytes_; }
    bool trashMeasureFailed() const { return trashFailed_; }

private:
    void onField(const QString& name);
    void refreshHeader();
    void refreshButtons();
    void rebuildList();
    void measureTrash();
    void confirmAndTrash(const QList<StorageItem>& items, const QString& question);
    QWidget* makeRow(const StorageRow& row);
    QWidget* makeGroup(const StorageGroup& group);
    bool scanning() const;
    QList<StorageItem> safeItems() const;
    QColor diskColor() const;

    DashStore* store_;
    DashAction onAction_;
    QScrollArea* scroll_ = nullptr;
    QLabel* diskFree_ = nullptr;
    QLabel* capacity_ = nullptr;
    QWidget* bar_ = nullptr;
    QLabel* reclaimable_ = nullptr;
    ProminentButton* cleanAll_ = nullptr;
    QPushButton* trash_ = nullptr;
    QPushButton* rescan_ = nullptr;
    QWidget* scanningCard_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QVBoxLayout* groups_ = nullptr;
    QList<QPushButton*> rowCleanButtons_;
    QPointer<TrashSheet> sheet_;
    std::optional<double> trashBytes_;
    bool trashFailed_ = false;
    quint64 trashGeneration_ = 0;
    int phase_ = 0; // the phase last seen, so only its change to 0 asks for a scan
};

} // namespace kv
