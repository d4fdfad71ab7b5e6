#include "halvo/widgets/rate_chart.h"

#include "rate_chart_plot.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>

#include <cstdlib>
#include <utility>

namespace halvo::widgets {
namespace {

// A chart to assistive technology, not a bare client area: Orca announces the role with the name.
QAccessibleInterface* rateChartAccessible(const QString& /*className*/, QObject* object) {
    if (auto* chart = qobject_cast<TRateChart*>(object))
        return new QAccessibleWidget(chart, QAccessible::Chart);
    return nullptr;
}

int pointCount(const std::vector<TRateSeries>& series, int index) {
    if (index < 0 || index >= static_cast<int>(series.size()))
        return 0;
    return static_cast<int>(series[static_cast<std::size_t>(index)].points.size());
}

// The point of a rate nearest in time to a moment, so that moving between rates keeps the call.
int nearestPoint(const TRateSeries& series, const QDateTime& time) {
    int best = series.points.empty() ? -1 : 0;
    qint64 bestDistance = -1;
    for (int i = 0; i < static_cast<int>(series.points.size()); ++i) {
        const qint64 distance =
            std::llabs(series.points[static_cast<std::size_t>(i)].time.msecsTo(time));
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

TRateChart::TRateChart(QWidget* parent) : QWidget(parent) {
    static const bool kFactoryInstalled = [] {
        QAccessible::installFactory(rateChartAccessible);
        return true;
    }();
    (void)kFactoryInstalled;
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setAccessibleName(QStringLiteral("Rate chart"));
    describe();
}

void TRateChart::setSeries(std::vector<TRateSeries> series) {
    FSeries = std::move(series);
    FTimes = chart::timesOf(FSeries);
    const bool hadCursor = FCurrentPoint >= 0;
    FCurrentSeries = -1;
    FCurrentPoint = -1;
    describe();
    update();
    if (hadCursor)
        Q_EMIT currentChanged(-1, -1);
}

void TRateChart::appendPoint(int series, TRatePoint point) {
    if (series < 0 || series >= static_cast<int>(FSeries.size()))
        return;
    FTimes[static_cast<std::size_t>(series)].push_back(chart::instantOf(point.time));
    FSeries[static_cast<std::size_t>(series)].points.push_back(std::move(point));
    describe();
    update();
}

QString TRateChart::toTsv() const {
    return chart::chartTsv(FSeries);
}

void TRateChart::setCurrent(int series, int point) {
    if (point < 0 || point >= pointCount(FSeries, series)) {
        series = -1;
        point = -1;
    }
    if (series == FCurrentSeries && point == FCurrentPoint)
        return;
    FCurrentSeries = series;
    FCurrentPoint = point;
    describe();
    update();
    Q_EMIT currentChanged(series, point);
}

std::optional<QPointF> TRateChart::pointPosition(int series, int point) const {
    if (point < 0 || point >= pointCount(FSeries, series))
        return std::nullopt;
    const TRatePoint& at =
        FSeries[static_cast<std::size_t>(series)].points[static_cast<std::size_t>(point)];
    if (!at.value || !at.time.isValid())
        return std::nullopt;
    const chart::TPlotLayout layout =
        chart::layoutPlot(FSeries, FTimes, QRectF(rect()), QFontMetricsF(font()));
    return QPointF(layout.xOf(at.time), layout.yOf(*at.value));
}

QColor TRateChart::seriesColor(int series) const {
    return seriesColorOn(series, palette().color(QPalette::Base));
}

QColor TRateChart::seriesColorOn(int series, const QColor& base) {
    return chart::seriesColorOn(series, base);
}

QSize TRateChart::sizeHint() const {
    return {480, 260};
}

QSize TRateChart::minimumSizeHint() const {
    return {200, 120};
}

void TRateChart::keyPressEvent(QKeyEvent* event) {
    int series = FCurrentSeries >= 0 ? FCurrentSeries : 0;
    const int count = pointCount(FSeries, series);
    int point = FCurrentPoint;
    switch (event->key()) {
    case Qt::Key_Left:
        point = point < 0 ? count - 1 : std::max(point - 1, 0);
        break;
    case Qt::Key_Right:
        point = point < 0 ? 0 : std::min(point + 1, count - 1);
        break;
    case Qt::Key_Home:
        point = 0;
        break;
    case Qt::Key_End:
        point = count - 1;
        break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int rates = static_cast<int>(FSeries.size());
        if (rates == 0)
            break;
        const int next = (series + (event->key() == Qt::Key_Down ? 1 : rates - 1)) % rates;
        const TRateSeries& from = FSeries[static_cast<std::size_t>(series)];
        const TRateSeries& to = FSeries[static_cast<std::size_t>(next)];
        point = point >= 0 ? nearestPoint(to, from.points[static_cast<std::size_t>(point)].time)
                           : (to.points.empty() ? -1 : 0);
        series = next;
        break;
    }
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (point >= 0)
        setCurrent(series, point);
}

void TRateChart::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update(); // the focus frame
}

void TRateChart::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void TRateChart::changeEvent(QEvent* event) {
    // Colours follow the palette's base (a theme switched to dark or light).
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}

// With a point under the cursor the description is that point, the sentence a screen reader
// speaks as the cursor moves; otherwise a summary of every rate. setAccessibleDescription raises
// DescriptionChanged.
void TRateChart::describe() {
    const QString text =
        FCurrentPoint >= 0
            ? chart::pointText(FSeries[static_cast<std::size_t>(FCurrentSeries)], FCurrentPoint)
            : chart::chartSummary(FSeries);
    if (text != accessibleDescription())
        setAccessibleDescription(text);
}

} // namespace halvo::widgets
