#pragma once
// The Memory tab of the Overview page: the comfort gauge with the biggest user and a tip, the ten
// biggest memory users with their share of the machine's memory, advice for the chosen user, the
// Optimize button and the last result. It writes only phase and resultNote, and sends code 9.
#include "dashboard/dashstore.h"
#include "dashboard/taprow.h"

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPainter;
class QScrollArea;
class QVBoxLayout;

namespace kv {

class Paragraph;
class ProminentButton;
class ScoreGauge;

// One memory user of the list: icon, title, share bar and size on one tappable rounded row.
class MemoryRow : public TapRow {
    Q_OBJECT
    Q_PROPERTY(qreal highlight READ highlight WRITE setHighlight)
public:
    explicit MemoryRow(QWidget* parent = nullptr);

    void setRow(const DashRow& row, const LabelPaths& appPaths, const QColor& tint, double physicalMemory);
    QString title() const { return title_; }
    QString sizeText() const { return size_; }
    bool isChosen() const { return chosen_; }
    void setChosen(bool chosen, bool animated);
    qreal highlight() const { return highlight_; }
    void setHighlight(qreal value);

    // The filled part of a share bar of the given width: the share of physical memory, never
    // more than the whole bar and never under 6 pixels.
    static qreal shareFillWidth(qreal barWidth, double bytes, double physicalMemory);
    // The share bar centred on cy: a faint track barWidth wide, filled fill wide in the tint.
    static void paintShareBar(QPainter& painter, qreal x, qreal cy, qreal barWidth, qreal fill,
                              const QColor& tint);

    static constexpr int padV = 5, padH = 10, iconCell = 24, sizeWidth = 64, spacing = 12;
    // The title cell: 140 wide, widened up to 200 when the font needs it for the titles shown,
    // so the usual titles fit on their one line; longer names end in an ellipsis.
    static constexpr int titleWidth = 140, titleWidthMax = 200;
    void setTitleWidth(int width);
    static int titleWidthFor(const QStringList& titles);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_, size_;
    double bytes_ = 0;
    double physical_ = 1;
    QColor tint_;
    LabelPaths appPaths_;
    int titleWidth_ = titleWidth;
    QPixmap icon_; // drawn once per label, tint and pixel ratio, not on every paint
    QString iconKey_;
    bool chosen_ = false;
    qreal highlight_ = 0;
};

class MemoryOverview : public QWidget {
    Q_OBJECT
public:
    MemoryOverview(DashStore* store, std::function<void(int)> onAction, QWidget* parent = nullptr);

    // The row chosen among the first ten: the one named by sel, else the first; none without rows.
    static std::optional<qsizetype> chosenRowIndex(const QList<DashRow>& rows,
                                                   const std::optional<QString>& sel);
    // The biggest user counts as optimized for an hour after it was last found so, while it is
    // the chosen one.
    static bool optimizedMark(const QString& heroRaw, const QString& chosenLabel, const QString& checkedRaw,
                              const QDateTime& checkedAt, const QDateTime& now);
    static constexpr int listedRows = 10;

    // The Optimize button's action: only from idle, it starts a check and asks for code 9.
    void startCheck();

    const std::optional<QString>& sel() const { return sel_; }
    QString chosenLabel() const;
    bool showsOptimizedMark() const;
    QString adviceText() const;      // empty when no advice line shows
    QString explanationText() const; // empty when the explanation line is hidden
    QString noteText() const;
    ScoreGauge* gauge() const { return gauge_; }
    ProminentButton* optimizeButton() const { return button_; }
    QList<MemoryRow*> rowWidgets() const { return rowWidgets_; }

    // How many times the rows have been laid out since the page was made.
    int rowLayouts() const { return rowLayouts_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onField(const QString& name);
    void due(bool& flag, void (MemoryOverview::*refresh)());
    void updateFinished();
    void refreshTint();
    void refreshRows();
    void refreshChosen(bool animated);
    void refreshGaugeText();
    void refreshAdvice();
    void refreshButton();
    void refreshNote();
    void choose(const QString& raw);
    QColor tint() const;

    DashStore* store_;
    std::function<void(int)> onAction_;
    std::optional<QString> sel_;
    double physical_ = 1;
    bool rowsDue_ = false;
    bool adviceDue_ = false;
    int rowLayouts_ = 0;

    QScrollArea* scroll_ = nullptr;
    QWidget* topSpace_ = nullptr;
    ScoreGauge* gauge_ = nullptr;
    QLabel* largestLine_ = nullptr;
    QLabel* tipLine_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QList<MemoryRow*> rowWidgets_;
    QWidget* checkedRow_ = nullptr;
    QLabel* checkedIcon_ = nullptr;
    QLabel* advice_ = nullptr;
    Paragraph* explanation_ = nullptr;
    ProminentButton* button_ = nullptr;
    QLabel* note_ = nullptr;
};

} // namespace kv
