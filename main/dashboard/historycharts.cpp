/*
 * Turns recorded samples into a small area chart. The samples become points in milliseconds and
 * GB, monotoneCurve filters and smooths them, and the result feeds the fill, the line and the
 * value axis. timeAxis then takes the first and last time of that same curve and picks a label
 * format and a range of whole steps. The chart is built once in the constructor, so new samples
 * need a new TrendChart.
 */
#include "dashboard/historycharts.h"

#include "core/history.h"
#include "core/text/text.h"
#include "dashboard/style.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace kv {

QList<QPointF> monotoneCurve(const QList<QPointF>& input, int stepsPerSegment) {
    QList<QPointF> points;
    for (const QPointF& p : input) {
        // A NaN or infinite sample would spread through the slopes into the neighbouring segments,
        // so it is dropped.
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
        if (!points.isEmpty() && p.x() <= points.last().x())
            points.last().setY(p.y()); // the same moment (or a clock set back): the newer value stands
        else
            points.append(p);
    }
    const qsizetype n = points.size();
    // From here on there are at least three points with strictly increasing x, so delta has two or
    // more entries and no slope divides by zero.
    if (n < 3 || stepsPerSegment < 2) return points;

    // Secant slopes, then tangents that keep every segment monotone (Fritsch and Carlson, 1980).
    QList<double> delta(n - 1), m(n);
    for (qsizetype k = 0; k + 1 < n; ++k)
        delta[k] = (points[k + 1].y() - points[k].y()) / (points[k + 1].x() - points[k].x());
    m[0] = delta[0];
    m[n - 1] = delta[n - 2];
    // A peak, a dip or the edge of a flat stretch gets a level tangent, so the curve turns exactly
    // at the sample. With y = 0, 4, 2 at x = 0, 1, 2 the slopes are 4 and -2, and the middle
    // tangent is 0.
    for (qsizetype k = 1; k + 1 < n; ++k)
        m[k] = delta[k - 1] * delta[k] <= 0 ? 0.0 : (delta[k - 1] + delta[k]) / 2;
    for (qsizetype k = 0; k + 1 < n; ++k) {
        // Equal values need level tangents at both ends to stay flat, and the divisions below need
        // a slope other than 0.
        if (delta[k] == 0) {
            m[k] = m[k + 1] = 0;
            continue;
        }
        const double a = m[k] / delta[k];
        const double b = m[k + 1] / delta[k];
        const double s = a * a + b * b;
        // Tangents too steep for their segment are scaled back to a radius of 3. Slopes 1 and 9
        // give tangents 1 and 5, so s = 26, t is about 0.59 and they become about 0.59 and 2.94.
        // Scaling only shrinks a tangent, so the segment handled before stays within the limit.
        if (s > 9) {
            const double t = 3 / std::sqrt(s);
            m[k] = t * a * delta[k];
            m[k + 1] = t * b * delta[k];
        }
    }

    QList<QPointF> curve;
    curve.reserve((n - 1) * stepsPerSegment + 1);
    for (qsizetype k = 0; k + 1 < n; ++k) {
        const double x0 = points[k].x(), x1 = points[k + 1].x();
        const double y0 = points[k].y(), y1 = points[k + 1].y();
        const double h = x1 - x0;
        curve.append(points[k]);
        for (int i = 1; i < stepsPerSegment; ++i) {
            const double t = double(i) / stepsPerSegment;
            const double t2 = t * t, t3 = t2 * t;
            // Cubic Hermite form; the tangents are slopes per unit of x, hence the factor h.
            // Halfway, at t = 0.5, y is the mean of y0 and y1 plus h * (m[k] - m[k + 1]) / 8.
            double y = (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * h * m[k] + (-2 * t3 + 3 * t2) * y1 +
                       (t3 - t2) * h * m[k + 1];
            // The construction stays between the two values; rounding may not step out of them.
            y = std::clamp(y, std::min(y0, y1), std::max(y0, y1));
            curve.append(QPointF(x0 + t * h, y));
        }
    }
    curve.append(points.last());
    return curve;
}

TimeAxis timeAxis(const QDateTime& firstAt, const QDateTime& lastAt, const QString& dayFormat,
                  const QString& dayTimeFormat) {
    constexpr int mostSteps = 7;
    const QDateTime first = firstAt.toLocalTime();
    // A last time before the first counts as a span of zero, which still gets one whole step.
    const QDateTime last = std::max(lastAt.toLocalTime(), first);
    const qint64 span = first.msecsTo(last);
    constexpr qint64 hourMs = 3600 * 1000;
    TimeAxis axis;
    // Steps of whole hours, counted from midnight so that 3 hours fall on 0, 3, 6, ...
    const auto inHours = [&](std::initializer_list<int> steps, int most, const QString& format) {
        for (const int step : steps) {
            const QDateTime from(first.date(), QTime(first.time().hour() / step * step, 0));
            const qint64 n = std::max<qint64>(1, (from.msecsTo(last) + step * hourMs - 1) / (step * hourMs));
            // The first step that needs few enough intervals wins, and the last one is taken
            // regardless. From 10:40 to 17:20, 1 hour needs 8 intervals from 10:00, over the limit
            // of 7; 2 hours need 4, so the axis runs from 10:00 to 18:00 with 5 ticks.
            if (n <= most || step == *std::prev(steps.end())) {
                axis = {format, int(n + 1), from, from.addSecs(n * step * 3600)};
                return;
            }
        }
    };
    if (span < 24 * hourMs) {
        inHours({1, 2, 3, 4, 6}, mostSteps, QStringLiteral("HH:mm"));
    } else if (span <= 72 * hourMs) {
        inHours({6, 12, 24}, 4, dayTimeFormat); // the longer labels need the room
    } else {
        const QDateTime from(first.date(), QTime(0, 0));
        const qint64 days = std::max<qint64>(1, (from.msecsTo(last) + 24 * hourMs - 1) / (24 * hourMs));
        // The smallest step that keeps to 7 intervals is raised to the next round one: 30 days
        // need 5, which becomes 7, giving 5 intervals over 35 days. Above 14 it stays as computed,
        // so 120 days use steps of 18.
        qint64 step = (days + mostSteps - 1) / mostSteps;
        for (const qint64 round : {1, 2, 3, 7, 14})
            if (round >= step) {
                step = round;
                break;
            }
        const qint64 n = (days + step - 1) / step;
        axis = {dayFormat, int(n + 1), from, from.addDays(n * step)};
    }
    return axis;
}

TrendChart::TrendChart(const QList<HistPoint>& points, const std::function<double(const HistPoint&)>& value,
                       const QColor& color, QWidget* parent)
    : QWidget(parent) {
    QList<QPointF> raw;
    raw.reserve(points.size());
    for (const HistPoint& p : points)
        raw.append(QPointF(double(p.date.toMSecsSinceEpoch()), value(p)));
    curve_ = monotoneCurve(raw);

    auto* upper = new QLineSeries;
    auto* lower = new QLineSeries;
    auto* line = new QLineSeries;
    double top = 0;
    for (const QPointF& p : std::as_const(curve_)) {
        upper->append(p);
        lower->append(p.x(), 0);
        line->append(p);
        top = std::max(top, p.y());
    }
    auto* area = new QAreaSeries(upper, lower);
    upper->setParent(area); // the area owns its bounds
    lower->setParent(area);
    area->setBrush(ui::withAlpha(color, 0.16));
    area->setPen(Qt::NoPen);
    QPen pen(color);
    pen.setWidthF(2);
    line->setPen(pen);

    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    // The area goes in before the line so that the line is painted over the fill.
    chart->addSeries(area);
    chart->addSeries(line);

    const QFont axisFont = ui::font(11);
    const HistoryDateFormat dates = historyDateFormat(currentLanguage());
    chart->setLocale(dates.locale); // month names in the UI language, not the system's
    const TimeAxis time =
        curve_.isEmpty()
            ? TimeAxis{}
            : timeAxis(QDateTime::fromMSecsSinceEpoch(qint64(curve_.first().x())),
                       QDateTime::fromMSecsSinceEpoch(qint64(curve_.last().x())), dates.day, dates.dayTime);
    auto* x = new QDateTimeAxis;
    x->setFormat(time.format);
    x->setLabelsFont(axisFont);
    x->setLabelsColor(ui::secondary());
    x->setGridLineColor(ui::withAlpha(ui::primary(), 0.08));
    x->setLinePen(QPen(ui::withAlpha(ui::primary(), 0.15)));
    x->setTickCount(time.ticks);
    if (!curve_.isEmpty()) x->setRange(time.from, time.to);
    auto* y = new QValueAxis;
    y->setTitleText(QStringLiteral("GB"));
    y->setTitleFont(axisFont);
    y->setTitleBrush(ui::secondary());
    y->setLabelsFont(axisFont);
    y->setLabelsColor(ui::secondary());
    y->setGridLineColor(ui::withAlpha(ui::primary(), 0.08));
    y->setLinePen(QPen(ui::withAlpha(ui::primary(), 0.15)));
    // Leaves a tenth of headroom above the highest value; when nothing is above 0, the range is 0
    // to 1 instead of empty.
    y->setRange(0, top > 0 ? top * 1.1 : 1);
    y->applyNiceNumbers();
    y->setLabelFormat(QStringLiteral("%.0f"));
    // Has to follow applyNiceNumbers, which may change the maximum. On a low scale whole numbers
    // would repeat: ticks 0, 0.5 and 1 would read 0, 0, 1.
    if (y->max() <= 3) y->setLabelFormat(QStringLiteral("%.1f"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // attachAxis works only with axes already added to the chart, so this loop comes after
    // addAxis.
    for (QAbstractSeries* series :
         {static_cast<QAbstractSeries*>(area), static_cast<QAbstractSeries*>(line)}) {
        series->attachAxis(x);
        series->attachAxis(y);
    }

    auto* view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setBackgroundBrush(Qt::NoBrush);
    view->setStyleSheet(QStringLiteral("background: transparent"));
    view->setFixedHeight(chartHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    setFixedHeight(chartHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

} // namespace kv
