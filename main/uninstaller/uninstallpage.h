#pragma once
// The Uninstall page: the scanned apps with search, last-use groups and sort orders on the left,
// the chosen app's facts, cautions and leftover files with the Delete button on the right. The
// application adds it to the dashboard at launch.
#include "dashboard/dashboardview.h"
#include "dashboard/prominentbutton.h"
#include "uninstaller/applist.h"
#include "uninstaller/leftovers.h"

#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kv {

class Paragraph;
class Spinner;

void registerUninstallPage();

// Whether an uninstall runs now (on any page made during this run). Main thread only.
bool uninstallRunning();

class UninstallView : public QWidget {
    Q_OBJECT
public:
    explicit UninstallView(DashStore* store, QWidget* parent = nullptr);

    // The page's state, for its own views and for tests.
    const QList<AppRec>& apps() const { return apps_; }
    // The run-wide scan, so a page made while another page's scan runs shows it running too.
    bool scanning() const { return AppScanner::instance()->scanning(); }
    bool busy() const { return busy_; }
    bool leftoversLoading() const { return leftLoading_; }
    const QList<LeftRec>& left() const { return left_; }
    QList<AppRec> visible() const;
    std::optional<QString> effectiveSelection() const;

    void setQuery(const QString& query);
    void setGroup(int group);
    void setSort(int sort);
    void selectApp(const QString& path);
    void setLeftoverOn(qsizetype index, bool on);
    void startScan();
    // The Delete action for the shown app: the confirmation, then the uninstall in the background.
    void confirmUninstall();
    void askAI();

    QListWidget* appList() const { return list_; }
    ProminentButton* deleteButton() const { return deleteButton_; }
    QString deleteLabel() const;

private:
    void finishScan(const QList<AppRec>& apps);
    void loadLeftovers(const std::optional<QString>& path);
    void storeLeftovers(quint64 serial, const QString& path, QList<LeftRec> found);
    void finishUninstall(bool ok, const QString& path);
    void updateView();
    void rebuildList();
    void rebuildDetail();
    void updateDeleteButton();
    const AppRec* shownApp() const;
    QWidget* buildHeader();
    QWidget* buildListColumn();
    QWidget* buildDetail(const AppRec& app);
    QWidget* buildCautions(const AppRec& app);
    QWidget* buildLeftovers();

    DashStore* store_;
    QList<AppRec> apps_;
    QString query_;
    int sort_ = 0;
    int group_ = 0;
    std::optional<QString> selID_;
    QList<LeftRec> left_;
    bool leftLoading_ = false;
    quint64 leftSerial_ = 0;
    bool busy_ = false;
    std::optional<QString> lastEffective_;
    QList<AppRec> visible_;

    QLineEdit* search_ = nullptr;
    QToolButton* clear_ = nullptr;
    QToolButton* rescan_ = nullptr;
    QLabel* resultCount_ = nullptr;
    QList<QToolButton*> segments_;
    QWidget* groupNote_ = nullptr;
    Paragraph* trashNote_ = nullptr;
    QComboBox* sortMenu_ = nullptr;
    QWidget* scanningRow_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QListWidget* list_ = nullptr;
    QScrollArea* detailScroll_ = nullptr;
    QPointer<ProminentButton> deleteButton_;
    QPointer<Spinner> busyIndicator_;
};

} // namespace kv
