#pragma once
// The History page's trend charts: an area under a line over the recorded samples, drawn along
// a monotone cubic curve that passes through every point and never swings past its neighbours
// (so never below 0 nor above the highest value), which a plain spline would do at every step.
#include "dashboard/dashstore.h"

#include <QColor>
#include <QDateTime>
#include <QPointF>
#include <QWidget>
#include <functional>

class QChart;
class QChartView;

namespace kv {

// Fritsch-Carlson monotone cubic interpolation through points sorted by x: the points
// themselves and stepsPerSegment - 1 points between each pair. Points with the x of the one
// before them replace it, so the x values are strictly increasing.
QList<QPointF> monotoneCurve(const QList<QPointF>& points, int stepsPerSegment = 8);

// The time axis for the span the points cover, labelled by what that span needs: hours and
// minutes within a day, the day with the time over a few days, the day alone beyond. The range
// is widened to whole steps (3 hours, 12 hours, 2 days, ...) so that the ticks fall on round
// times and no two labels are alike.
struct TimeAxis {
    QString format;
    int ticks = 2;
    QDateTime from;
    QDateTime to;
};
TimeAxis timeAxis(const QDateTime& first, const QDateTime& last, const QString& dayFormat,
                  const QString& dayTimeFormat);

class TrendChart : public QWidget {
    Q_OBJECT
public:
    // value picks the charted figure of a point, in GB.
    TrendChart(const QList<HistPoint>& points, const std::function<double(const HistPoint&)>& value,
               const QColor& color, QWidget* parent = nullptr);
    // The drawn curve (x in milliseconds since 1970, y in GB), for tests.
    const QList<QPointF>& curve() const { return curve_; }

    static constexpr int chartHeight = 150;

private:
    QList<QPointF> curve_;
};

} // namespace kv
