// How the rate chart paints: grid and axes, one line per rate broken where a price is not a
// number, markers where points are far enough apart to tell, the extremes ringed and labelled,
// the legend, the keyboard cursor and the focus frame. All text goes through QPainter::drawText
// as plain text; a title's own direction decides its layout, so a Persian title reads right to
// left whatever the widget's direction.
#include "halvo/widgets/rate_chart.h"

#include "rate_chart_plot.h"

#include "halvo/text/text_utils.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextOption>

#include <algorithm>
#include <vector>

namespace halvo::widgets {
namespace {

using chart::TMarker;
using chart::TPlotLayout;

constexpr double kRingRadius = 7;

void drawMarker(QPainter& painter, TMarker marker, const QPointF& at, const QColor& color) {
    const double r = chart::kMarkerSize / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    switch (marker) {
    case TMarker::Circle:
        painter.drawEllipse(at, r, r);
        break;
    case TMarker::Square:
        painter.drawRect(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r));
        break;
    case TMarker::TriangleUp:
        painter.drawPolygon(
            QPolygonF({at + QPointF(0, -r - 1), at + QPointF(r + 1, r), at + QPointF(-r - 1, r)}));
        break;
    case TMarker::Diamond:
        painter.drawPolygon(QPolygonF({at + QPointF(0, -r - 1), at + QPointF(r + 1, 0),
                                       at + QPointF(0, r + 1), at + QPointF(-r - 1, 0)}));
        break;
    case TMarker::TriangleDown:
        painter.drawPolygon(
            QPolygonF({at + QPointF(0, r + 1), at + QPointF(r + 1, -r), at + QPointF(-r - 1, -r)}));
        break;
    case TMarker::Cross:
        painter.setPen(QPen(color, 3));
        painter.drawLine(at + QPointF(-r, -r), at + QPointF(r, r));
        painter.drawLine(at + QPointF(-r, r), at + QPointF(r, -r));
        break;
    }
}

// A text in a box. A title is one paragraph of the service's text and reads the way its first
// strong character says; a sentence of ours reads left to right, whatever it quotes.
enum class TDirection { OfText, LeftToRight };

void drawPlainText(QPainter& painter, const QRectF& box, const QString& text,
                   Qt::Alignment alignment, TDirection direction = TDirection::LeftToRight) {
    QTextOption option(alignment | Qt::AlignAbsolute);
    option.setTextDirection(direction == TDirection::OfText && text.isRightToLeft()
                                ? Qt::RightToLeft
                                : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    painter.drawText(box, text, option);
}

// A label near a point, kept inside the widget.
void drawPointLabel(QPainter& painter, const QRectF& bounds, const QPointF& at, bool above,
                    const QString& text) {
    const QFontMetricsF metrics(painter.font());
    const double width = metrics.horizontalAdvance(text) + 2;
    const double height = metrics.height();
    double left = std::clamp(at.x() - width / 2, bounds.left() + 1, bounds.right() - width - 1);
    const double top = above ? at.y() - kRingRadius - 2 - height : at.y() + kRingRadius + 2;
    drawPlainText(painter, QRectF(left, top, width, height), text, Qt::AlignCenter);
}

void paintAxes(QPainter& painter, const TPlotLayout& layout, const QPalette& palette) {
    const QColor text = palette.color(QPalette::Text);
    QColor grid = text;
    grid.setAlphaF(0.15f);
    const QFontMetricsF metrics(painter.font());
    painter.setPen(QPen(grid, 1));
    for (const double tick : layout.valueTicks) {
        const double y = layout.yOf(tick);
        painter.drawLine(QPointF(layout.frame.left(), y), QPointF(layout.frame.right(), y));
    }
    for (const QDateTime& tick : layout.timeTicks) {
        const double x = layout.xOf(tick);
        painter.drawLine(QPointF(x, layout.frame.top()), QPointF(x, layout.frame.bottom()));
    }
    painter.setPen(text);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(layout.frame);
    for (const double tick : layout.valueTicks) {
        const double y = layout.yOf(tick);
        const QRectF box(0, y - metrics.height() / 2, layout.frame.left() - 6, metrics.height());
        drawPlainText(painter, box, chart::valueTickText(tick, layout.valueStep),
                      Qt::AlignRight | Qt::AlignVCenter);
    }
    const double clockWidth = metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 4;
    for (const QDateTime& tick : layout.timeTicks) {
        const double x = layout.xOf(tick);
        painter.drawLine(QPointF(x, layout.frame.bottom()), QPointF(x, layout.frame.bottom() + 3));
        const QRectF box(x - clockWidth / 2, layout.frame.bottom() + 4, clockWidth,
                         metrics.height());
        drawPlainText(painter, box, chart::clockText(tick), Qt::AlignCenter);
    }
}

void paintSeries(QPainter& painter, const TPlotLayout& layout, const TRateSeries& series,
                 const std::vector<qint64>& times, int index, const QColor& color,
                 const QRectF& bounds) {
    // Runs of numbers make one polyline each; a point that is not a number ends the run.
    QPen pen(color, 2, chart::lineStyleOf(index));
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    chart::TColumnRun run;
    const auto flush = [&] {
        const QPolygonF points = run.take();
        if (points.size() > 1)
            painter.drawPolyline(points);
    };
    const std::size_t count = std::min(series.points.size(), times.size());
    for (std::size_t i = 0; i < count; ++i) {
        const TRatePoint& point = series.points[i];
        if (!point.value || times[i] == chart::kNoTime) {
            flush();
            continue;
        }
        run.append(QPointF(layout.xOf(times[i]), layout.yOf(*point.value)));
    }
    flush();

    const bool roomForMarkers =
        count <= 1 ||
        layout.plot.width() / static_cast<double>(count - 1) >= 1.5 * chart::kMarkerSize;
    const TMarker marker = chart::markerOf(index);
    if (roomForMarkers)
        for (std::size_t i = 0; i < count; ++i)
            if (series.points[i].value && times[i] != chart::kNoTime)
                drawMarker(painter, marker,
                           QPointF(layout.xOf(times[i]), layout.yOf(*series.points[i].value)),
                           color);

    const chart::TExtremes extremes = chart::extremesOf(series);
    if (extremes.lowest < 0)
        return;
    const auto mark = [&](int at, const QString& label, bool above) {
        const TRatePoint& point = series.points[static_cast<std::size_t>(at)];
        const QPointF center(layout.xOf(point.time), layout.yOf(*point.value));
        drawMarker(painter, marker, center, color);
        painter.setPen(QPen(color, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(center, kRingRadius, kRingRadius);
        drawPointLabel(painter, bounds, center, above,
                       label + halvo::text::withVisibleControls(point.priceText));
    };
    if (extremes.lowest == extremes.highest) {
        mark(extremes.highest, QStringLiteral("lowest and highest "), true);
        return;
    }
    mark(extremes.highest, QStringLiteral("highest "), true);
    mark(extremes.lowest, QStringLiteral("lowest "), false);
}

void paintLegend(QPainter& painter, const TPlotLayout& layout,
                 const std::vector<TRateSeries>& series, const std::vector<QColor>& colors,
                 const QColor& text) {
    for (std::size_t i = 0; i < series.size() && i < layout.legendItems.size(); ++i) {
        const QRectF& item = layout.legendItems[i];
        const int index = static_cast<int>(i);
        QPen line(colors[i], 2, chart::lineStyleOf(index));
        painter.setPen(line);
        const QPointF markerAt(item.left() + chart::kMarkerSize / 2, item.center().y());
        drawMarker(painter, chart::markerOf(index), markerAt, colors[i]);
        painter.setPen(text);
        const QRectF titleBox(item.left() + chart::kMarkerSize + 6, item.top(),
                              item.width() - chart::kMarkerSize - 6, item.height());
        drawPlainText(painter, titleBox, chart::shownTitle(series[i]),
                      Qt::AlignLeft | Qt::AlignVCenter, TDirection::OfText);
    }
}

void paintCursor(QPainter& painter, const TPlotLayout& layout, const TRateSeries& series, int point,
                 const QPalette& palette) {
    const TRatePoint& at = series.points[static_cast<std::size_t>(point)];
    if (!at.time.isValid())
        return;
    const QColor text = palette.color(QPalette::Text);
    const double x = layout.xOf(at.time);
    painter.setPen(QPen(text, 1, Qt::DashLine));
    painter.drawLine(QPointF(x, layout.frame.top()), QPointF(x, layout.frame.bottom()));
    if (at.value) {
        painter.setPen(QPen(text, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(x, layout.yOf(*at.value)), kRingRadius + 3, kRingRadius + 3);
    }
    // The point's sentence across the top of the frame, on the base so it reads over the grid.
    const QString line = chart::pointText(series, point, chart::TTitle::Isolated);
    const QFontMetricsF metrics(painter.font());
    const QRectF box(layout.frame.left() + 1, layout.frame.top() + 1,
                     std::min(metrics.horizontalAdvance(line) + 8, layout.frame.width() - 2),
                     metrics.height() + 2);
    painter.fillRect(box, palette.color(QPalette::Base));
    painter.setPen(text);
    drawPlainText(painter, box.adjusted(4, 0, -4, 0), line, Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace

void TRateChart::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const TPlotLayout layout = chart::layoutPlot(FSeries, FTimes, bounds, QFontMetricsF(font()));
    const QPalette& colors = palette();
    std::vector<QColor> seriesColors;
    for (int i = 0; i < static_cast<int>(FSeries.size()); ++i)
        seriesColors.push_back(seriesColor(i));

    paintLegend(painter, layout, FSeries, seriesColors, colors.color(QPalette::Text));
    paintAxes(painter, layout, colors);
    for (int i = 0; i < static_cast<int>(FSeries.size()); ++i)
        paintSeries(painter, layout, FSeries[static_cast<std::size_t>(i)],
                    FTimes[static_cast<std::size_t>(i)], i,
                    seriesColors[static_cast<std::size_t>(i)], bounds);
    if (FCurrentPoint >= 0)
        paintCursor(painter, layout, FSeries[static_cast<std::size_t>(FCurrentSeries)],
                    FCurrentPoint, colors);
    if (!layout.first.isValid()) {
        painter.setPen(colors.color(QPalette::Text));
        drawPlainText(painter, layout.frame, QStringLiteral("No calls yet"), Qt::AlignCenter);
    }
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(colors.color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

} // namespace halvo::widgets
