#pragma once
// The Apps page: every memory user of the last sample with its share of the machine's memory,
// details on request, and its processes, one of which the user may ask to quit politely. The
// page writes nothing to the store; the host replaces the rows after each sample.
#include "dashboard/dashstore.h"
#include "dashboard/taprow.h"

#include <QHash>
#include <QPair>
#include <QPointer>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace kv {

// The header line of one memory user: icon, title, level bar and size; a tap toggles its details.
class AppsHeader : public TapRow {
    Q_OBJECT
public:
    AppsHeader(const DashRow& row, const LabelPaths& appPaths, const QColor& tint, double memoryTotal,
               bool selected, QWidget* parent = nullptr);
    QString title() const { return title_; }
    // The filled part of the bar for the width it is drawn in.
    qreal fillWidth(qreal barWidth) const;
    qreal barWidth() const;
    bool usesAppIcon() const { return appIcon_; }
    // The title column, shared by the rows of a page: as wide as their widest title in the open
    // row's weight (so opening a row moves nothing), within the room the header has.
    void setTitleWidth(int width);
    static int titleWidthFor(const QStringList& titles);
    // The title as drawn: cut only where its column ends.
    QString shownTitle() const;

    static constexpr int iconCell = 26, spacing = 14, titleWidth = 170, titleWidthMax = 360, sizeWidth = 80;
    static constexpr int barMinWidth = 60;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int titleRoom() const;
    // The title as drawn: what is cut to fit must be measured in the same font.
    QFont titleFont() const;

    QString title_, size_;
    int titleWidth_ = titleWidth;
    double bytes_ = 0;
    double total_ = 1;
    QColor tint_;
    QPixmap icon_;
    bool appIcon_ = false;
    bool selected_ = false;
};

class AppsView : public QWidget {
    Q_OBJECT
public:
    explicit AppsView(DashStore* store, QWidget* parent = nullptr);

    // A process instance: the pid with its start time, so a reused pid is another process.
    using ProcKey = QPair<qint32, qint64>;
    static ProcKey keyOf(const DashProc& proc) { return {proc.pid, proc.startTicks}; }

    const std::optional<QString>& selected() const { return sel_; }
    bool showsAllProcs() const { return showAllProcs_; }
    std::optional<QString> quitNote(const DashProc& proc) const;

    void toggleSelection(const QString& raw);
    // Asks whether to end the process (a copy: the rows may be replaced while the question is
    // open) and ends it in the background when the user agrees. The page may be gone by then.
    static void confirmQuit(QPointer<AppsView> page, DashProc proc);

    static QString explanationFor(const QString& raw, qsizetype position);
    static constexpr qsizetype foldedProcs = 12;

private:
    void onField(const QString& name);
    void rebuild();
    QWidget* programRow(const DashRow& row, qsizetype position, const QColor& tint, int titleWidth);
    QWidget* detailPanel(const DashRow& row, qsizetype position);
    QWidget* processRow(const DashProc& proc);
    void setQuitNote(const ProcKey& key, const QString& note);

    DashStore* store_;
    double memoryTotal_ = 1;
    std::optional<QString> sel_;
    bool showAllProcs_ = false;
    bool rebuildDue_ = false;
    QHash<ProcKey, QString> quitNote_;
    QVBoxLayout* cardBody_ = nullptr;
    QPointer<QWidget> rowsBox_;
};

} // namespace kv
