#include "rate_chart_plot.h"

#include "halvo/text/text_utils.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace halvo::widgets::chart {
namespace {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::array<std::int64_t, 18> kTimeSteps = {
    kSecond, 2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond,
    kMinute, 2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
    kHour,   2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   24 * kHour};

// Hues that read on white and on black once their lightness is moved: blue, red, green, purple,
// orange, teal; one table per kind of base so the first try is already close.
constexpr std::array<QRgb, 6> kOnLight = {0x1a5fb4, 0xc01c28, 0x1e7b45,
                                          0x8a3ba0, 0xa84400, 0x0b6e78};
constexpr std::array<QRgb, 6> kOnDark = {0x99c1f1, 0xff8a80, 0x8ff0a4,
                                         0xdc8add, 0xffbe6f, 0x5fd7e0};

double channel(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Room between the frame and the points: a marker and a label line above the highest point and
// below the lowest one.
constexpr double kSideInset = kMarkerSize + 4;

} // namespace

TExtremes extremesOf(const TRateSeries& series) {
    TExtremes found;
    for (int i = 0; i < static_cast<int>(series.points.size()); ++i) {
        const std::optional<double>& value = series.points[static_cast<std::size_t>(i)].value;
        if (!value || !std::isfinite(*value))
            continue;
        if (found.lowest < 0 ||
            *value < *series.points[static_cast<std::size_t>(found.lowest)].value)
            found.lowest = i;
        if (found.highest < 0 ||
            *value > *series.points[static_cast<std::size_t>(found.highest)].value)
            found.highest = i;
    }
    return found;
}

QString clockText(const QDateTime& time) {
    return time.time().toString(QStringLiteral("HH:mm:ss"));
}

std::int64_t timeStepMs(std::int64_t spanMs, int maxTicks) {
    const std::int64_t ticks = std::max(maxTicks, 1);
    for (const std::int64_t step : kTimeSteps)
        if (spanMs / step + 1 <= ticks)
            return step;
    // Longer than a few days: whole days, as many as it takes.
    const std::int64_t days = (spanMs / kTimeSteps.back()) / ticks + 1;
    return days * kTimeSteps.back();
}

std::vector<QDateTime> timeTicks(const QDateTime& first, const QDateTime& last, int maxTicks) {
    std::vector<QDateTime> ticks;
    if (!first.isValid() || !last.isValid() || last < first)
        return ticks;
    const std::int64_t firstMs = first.toMSecsSinceEpoch();
    const std::int64_t span = last.toMSecsSinceEpoch() - firstMs;
    if (span == 0) {
        ticks.push_back(first);
        return ticks;
    }
    const std::int64_t step = timeStepMs(span, maxTicks);
    const std::int64_t intoDay = first.time().msecsSinceStartOfDay();
    const std::int64_t firstTick = (intoDay + step - 1) / step * step - intoDay; // from first
    for (std::int64_t at = firstTick; at <= span; at += step)
        ticks.push_back(first.addMSecs(at));
    return ticks;
}

std::vector<double> valueTicks(double low, double high, int maxTicks) {
    std::vector<double> ticks;
    if (!std::isfinite(low) || !std::isfinite(high) || high < low)
        return ticks;
    if (high == low) {
        ticks.push_back(low);
        return ticks;
    }
    const double raw = (high - low) / std::max(maxTicks - 1, 1);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * magnitude;
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * magnitude >= raw) {
            step = factor * magnitude;
            break;
        }
    for (double k = std::ceil(low / step); k * step <= high + step * 1e-9; k += 1)
        ticks.push_back(k * step);
    return ticks;
}

QString valueTickText(double value, double step) {
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    const double rounded = std::abs(value) < step * 1e-9 ? 0.0 : value;
    static const QLocale kGrouped(QLocale::English, QLocale::UnitedStates);
    return kGrouped.toString(rounded, 'f', decimals);
}

double relativeLuminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor seriesColorOn(int index, const QColor& base) {
    const bool darkBase = contrastRatio(Qt::white, base) > contrastRatio(Qt::black, base);
    const std::size_t slot = static_cast<std::size_t>(std::max(index, 0)) % kOnLight.size();
    QColor color = QColor::fromRgb(darkBase ? kOnDark[slot] : kOnLight[slot]).toHsl();
    // Lightness moves in small steps, keeping the hue, until the contrast holds; at the end of the
    // scale black or white always does, on any base.
    float hue = 0;
    float saturation = 0;
    float lightness = 0;
    color.getHslF(&hue, &saturation, &lightness);
    while (contrastRatio(color, base) < kMinContrast) {
        lightness += darkBase ? 0.02f : -0.02f;
        if (lightness <= 0.0f || lightness >= 1.0f)
            return darkBase ? QColor(Qt::white) : QColor(Qt::black);
        color.setHslF(hue, saturation, lightness);
    }
    return color.toRgb();
}

TMarker markerOf(int index) {
    constexpr std::array<TMarker, 6> kMarkers = {TMarker::Circle,       TMarker::Square,
                                                 TMarker::TriangleUp,   TMarker::Diamond,
                                                 TMarker::TriangleDown, TMarker::Cross};
    return kMarkers[static_cast<std::size_t>(std::max(index, 0)) % kMarkers.size()];
}

Qt::PenStyle lineStyleOf(int index) {
    constexpr std::array<Qt::PenStyle, 3> kStyles = {Qt::SolidLine, Qt::DashLine, Qt::DotLine};
    return kStyles[static_cast<std::size_t>(std::max(index, 0)) % kStyles.size()];
}

qint64 instantOf(const QDateTime& time) {
    return time.isValid() ? time.toMSecsSinceEpoch() : kNoTime;
}

TTimes timesOf(const std::vector<TRateSeries>& series) {
    TTimes times;
    times.reserve(series.size());
    for (const TRateSeries& rate : series) {
        std::vector<qint64>& instants = times.emplace_back();
        instants.reserve(rate.points.size());
        for (const TRatePoint& point : rate.points)
            instants.push_back(instantOf(point.time));
    }
    return times;
}

double TPlotLayout::xOf(qint64 instant) const {
    if (lastMs == firstMs)
        return plot.center().x();
    const double at = static_cast<double>(instant - firstMs);
    return plot.left() + at / static_cast<double>(lastMs - firstMs) * plot.width();
}

double TPlotLayout::yOf(double value) const {
    return plot.bottom() - (value - low) / (high - low) * plot.height();
}

void TColumnRun::append(const QPointF& at) {
    const double column = std::floor(at.x());
    if (!FOpen || column != FCurrentColumn) {
        finishColumn();
        FCurrentColumn = column;
        FFirst = FLowest = FHighest = FLast = {at, FSequence};
    } else {
        FLast = {at, FSequence};
        if (at.y() > FLowest.at.y())
            FLowest = FLast; // screen y grows downwards
        if (at.y() < FHighest.at.y())
            FHighest = FLast;
    }
    ++FSequence;
    FOpen = true;
}

QPolygonF TColumnRun::take() {
    finishColumn();
    QPolygonF points;
    points.swap(FPoints);
    return points;
}

void TColumnRun::finishColumn() {
    if (!FOpen)
        return;
    std::array<Seen, 4> four = {FFirst, FLowest, FHighest, FLast};
    std::sort(four.begin(), four.end(),
              [](const Seen& a, const Seen& b) { return a.sequence < b.sequence; });
    for (std::size_t i = 0; i < four.size(); ++i)
        if (i == 0 || four[i].sequence != four[i - 1].sequence)
            FPoints.append(four[i].at);
    FOpen = false;
}

TPlotLayout layoutPlot(const std::vector<TRateSeries>& series, const TTimes& times,
                       const QRectF& area, const QFontMetricsF& metrics) {
    TPlotLayout layout;
    const double line = metrics.height();

    // The legend flows left to right in rows above the frame.
    const double legendTop = area.top() + 4;
    double x = area.left() + 8;
    double y = legendTop;
    for (const TRateSeries& rate : series) {
        const double width = kMarkerSize + 6 + metrics.horizontalAdvance(shownTitle(rate)) + 4;
        if (x + width > area.right() - 8 && x > area.left() + 8) {
            x = area.left() + 8;
            y += line + 4;
        }
        layout.legendItems.emplace_back(x, y, std::min(width, area.right() - 8 - x), line);
        x += width + 16;
    }
    const double legendBottom = series.empty() ? legendTop : y + line + 4;

    // Times and values of all rates.
    layout.low = std::numeric_limits<double>::infinity();
    layout.high = -std::numeric_limits<double>::infinity();
    QDateTime last;
    layout.firstMs = kNoTime;
    layout.lastMs = kNoTime;
    for (std::size_t s = 0; s < series.size() && s < times.size(); ++s)
        for (std::size_t i = 0; i < series[s].points.size() && i < times[s].size(); ++i) {
            const TRatePoint& point = series[s].points[i];
            if (const qint64 instant = times[s][i]; instant != kNoTime) {
                if (layout.firstMs == kNoTime || instant < layout.firstMs) {
                    layout.firstMs = instant;
                    layout.first = point.time;
                }
                if (layout.lastMs == kNoTime || instant > layout.lastMs) {
                    layout.lastMs = instant;
                    last = point.time;
                }
            }
            if (point.value && std::isfinite(*point.value)) {
                layout.low = std::min(layout.low, *point.value);
                layout.high = std::max(layout.high, *point.value);
                layout.hasValues = true;
            }
        }
    if (!layout.hasValues) {
        layout.low = 0;
        layout.high = 1;
    }
    const double dataLow = layout.low;
    const double dataHigh = layout.high;
    if (layout.high == layout.low) {
        const double pad = std::max(1.0, std::abs(layout.low) * 1e-3);
        layout.low -= pad;
        layout.high += pad;
    }
    if (layout.firstMs == kNoTime) {
        layout.firstMs = 0;
        layout.lastMs = 0;
    }

    const double frameTop = legendBottom + 2;
    const double frameBottom = area.bottom() - line - 8;
    const double plotTop = frameTop + line + kSideInset;
    const double plotBottom = std::max(plotTop + 1, frameBottom - line - kSideInset);
    const int valueTickCount = std::max(2, static_cast<int>((plotBottom - plotTop) / (line * 2.5)));
    layout.valueTicks =
        layout.hasValues ? valueTicks(dataLow, dataHigh, valueTickCount) : std::vector<double>{};
    if (layout.valueTicks.size() >= 2)
        layout.valueStep = layout.valueTicks[1] - layout.valueTicks[0];
    double labelWidth = 0;
    for (const double tick : layout.valueTicks)
        labelWidth =
            std::max(labelWidth, metrics.horizontalAdvance(valueTickText(tick, layout.valueStep)));

    layout.frame = QRectF(QPointF(area.left() + 8 + labelWidth + 6, frameTop),
                          QPointF(area.right() - 8, frameBottom));
    layout.plot = QRectF(
        QPointF(layout.frame.left() + kSideInset, plotTop),
        QPointF(std::max(layout.frame.left() + kSideInset + 1, layout.frame.right() - kSideInset),
                plotBottom));

    const double clockWidth = metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 24;
    const int timeTickCount = std::max(1, static_cast<int>(layout.plot.width() / clockWidth));
    layout.timeTicks = timeTicks(layout.first, last, timeTickCount);
    return layout;
}

} // namespace halvo::widgets::chart
