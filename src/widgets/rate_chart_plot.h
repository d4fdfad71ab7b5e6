// The rate chart's parts that need no window: where its axes' ticks go, where each point lands,
// the colours and marker shapes of its rates, and the texts it gives a screen reader and a copy.
// Error contract: nothing here throws but std::bad_alloc.
#pragma once

#include "halvo/widgets/rate_chart.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace halvo::widgets::chart {

// The lowest and highest numeric point of a rate (the first of equals), -1 when it has none.
struct TExtremes {
    int lowest = -1;
    int highest = -1;
};
TExtremes extremesOf(const TRateSeries& series);

// Time of day as the axis and the texts show it: "HH:mm:ss".
QString clockText(const QDateTime& time);

// The step between time ticks for a span, so that at most maxTicks fit: one of 1, 2, 5, 10, 15,
// 30 s, 1, 2, 5, 10, 15, 30 min, 1, 2, 3, 6, 12, 24 h, in milliseconds.
std::int64_t timeStepMs(std::int64_t spanMs, int maxTicks);

// The ticks in [first, last] on whole multiples of the step counted from the first one's midnight,
// so that labels read 14:05:00, 14:05:30 rather than 14:05:07, 14:05:37.
std::vector<QDateTime> timeTicks(const QDateTime& first, const QDateTime& last, int maxTicks);

// Round values (1, 2 or 5 times a power of ten apart) in [low, high], at most maxTicks of them.
std::vector<double> valueTicks(double low, double high, int maxTicks);

// A value tick's label: ASCII digits, "," between thousands, no more decimals than the step has.
QString valueTickText(double value, double step);

// WCAG 2.x relative luminance and contrast ratio, (L1 + 0.05) / (L2 + 0.05).
double relativeLuminance(const QColor& color);
double contrastRatio(const QColor& a, const QColor& b);

// The colour of the index-th rate: a hue of its own, made darker on a light base or lighter on a
// dark one until it keeps kMinContrast against it.
inline constexpr double kMinContrast = 4.5;
QColor seriesColorOn(int index, const QColor& base);

// The marker of the index-th rate and the dash of its line, so that rates differ in more than
// colour.
enum class TMarker { Circle, Square, TriangleUp, Diamond, TriangleDown, Cross };
TMarker markerOf(int index);
Qt::PenStyle lineStyleOf(int index);

// Each point's time in milliseconds since the epoch, kNoTime for one without a valid time, per
// rate. A local QDateTime goes through the time zone's rules whenever it is asked for its
// instant: once per point when it arrives, not once per point per paint.
inline constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();
using TTimes = std::vector<std::vector<qint64>>;
qint64 instantOf(const QDateTime& time);
TTimes timesOf(const std::vector<TRateSeries>& series);

// Where things go in a widget of a given size: the plot's rectangle, the range of times and
// values it maps, and the legend's rows above it.
struct TPlotLayout {
    QRectF frame; // the axes' box
    QRectF plot;  // where points land, inside the frame with room for the extremes' labels
    std::vector<QRectF> legendItems; // one per rate, above the frame: marker and title
    QDateTime first;                 // the earliest call of any rate, invalid when none
    qint64 firstMs = 0;
    qint64 lastMs = 0;
    double low = 0;
    double high = 1;
    bool hasValues = false;
    std::vector<QDateTime> timeTicks;
    std::vector<double> valueTicks;
    double valueStep = 1;

    double xOf(qint64 instant) const;
    double xOf(const QDateTime& time) const { return xOf(time.toMSecsSinceEpoch()); }
    double yOf(double value) const;
};
inline constexpr double kMarkerSize = 8;
TPlotLayout layoutPlot(const std::vector<TRateSeries>& series, const TTimes& times,
                       const QRectF& area, const QFontMetricsF& metrics);

// A polyline with more points than pixel columns draws the same with four of each column's
// points: the first, the lowest, the highest and the last, in their order (M4 reduction). What
// the antialiased stroke costs then grows with the plot's width, not with the count of calls
// (bench/widgets/rate_chart_bench: 10,000 calls).
class TColumnRun {
public:
    void append(const QPointF& at);
    // The points to draw, and the run emptied.
    QPolygonF take();

private:
    struct Seen {
        QPointF at;
        std::size_t sequence = 0;
    };
    void finishColumn();

    QPolygonF FPoints;
    bool FOpen = false; // a column has points not yet in FPoints
    double FCurrentColumn = 0;
    std::size_t FSequence = 0;
    Seen FFirst, FLowest, FHighest, FLast;
};

// A rate's title as drawn and spoken: controls as marks.
QString shownTitle(const TRateSeries& series);

// "<title>: 12 calls, lowest 589,500 at 14:03:21, highest 590,000 at 14:05:21, last 589,750".
QString seriesSummary(const TRateSeries& series);

// The widget's description: each rate's summary, one per line; "No calls" when there are none.
QString chartSummary(const std::vector<TRateSeries>& series);

// The cursor's point: "<title>: 589,750 at 14:04:21, change +250, call 5 of 12". Drawn, the
// title goes between U+2068 and U+2069 (an isolate), else a Persian title would draw the price
// after it to its left; spoken, it needs none.
enum class TTitle { Plain, Isolated };
QString pointText(const TRateSeries& series, int point, TTitle title = TTitle::Plain);

QString chartTsv(const std::vector<TRateSeries>& series);

} // namespace halvo::widgets::chart
