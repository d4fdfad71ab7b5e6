// What the rate chart says in words: to a screen reader (a summary per rate, the cursor's point)
// and to a copy (tab-separated values). Every field is the service's text with its controls as
// marks, so a title cannot reorder the sentence it stands in and a tab cannot split a cell.
#include "rate_chart_plot.h"

#include "halvo/text/text_utils.h"
#include "halvo/widgets/grid_export.h"

namespace halvo::widgets::chart {
namespace {

using halvo::text::withVisibleControls;

QString shownPrice(const TRatePoint& point) {
    return withVisibleControls(point.priceText);
}

QString callCount(std::size_t count) {
    return count == 1 ? QStringLiteral("1 call") : QStringLiteral("%1 calls").arg(count);
}

} // namespace

QString shownTitle(const TRateSeries& series) {
    return withVisibleControls(series.title);
}

QString seriesSummary(const TRateSeries& series) {
    const QString title = shownTitle(series);
    if (series.points.empty())
        return title + QStringLiteral(": no calls");
    QString text = title + QStringLiteral(": ") + callCount(series.points.size());
    const TExtremes extremes = extremesOf(series);
    if (extremes.lowest < 0) {
        text += QStringLiteral(", no price a number");
    } else {
        const TRatePoint& lowest = series.points[static_cast<std::size_t>(extremes.lowest)];
        const TRatePoint& highest = series.points[static_cast<std::size_t>(extremes.highest)];
        text += QStringLiteral(", lowest ") + shownPrice(lowest) + QStringLiteral(" at ") +
                clockText(lowest.time) + QStringLiteral(", highest ") + shownPrice(highest) +
                QStringLiteral(" at ") + clockText(highest.time);
    }
    return text + QStringLiteral(", last ") + shownPrice(series.points.back());
}

QString chartSummary(const std::vector<TRateSeries>& series) {
    if (series.empty())
        return QStringLiteral("No calls");
    QStringList lines;
    for (const TRateSeries& rate : series)
        lines.append(seriesSummary(rate));
    return lines.join(QLatin1Char('\n'));
}

QString pointText(const TRateSeries& series, int point, TTitle title) {
    if (point < 0 || point >= static_cast<int>(series.points.size()))
        return seriesSummary(series);
    const TRatePoint& at = series.points[static_cast<std::size_t>(point)];
    const QString name = title == TTitle::Isolated
                             ? QChar(u'\u2068') + shownTitle(series) + QChar(u'\u2069')
                             : shownTitle(series);
    QString text =
        name + QStringLiteral(": ") + shownPrice(at) + QStringLiteral(" at ") + clockText(at.time);
    if (!at.value)
        text += QStringLiteral(", not a number");
    if (!at.changeText.isEmpty())
        text += QStringLiteral(", change ") + withVisibleControls(at.changeText);
    return text + QStringLiteral(", call %1 of %2").arg(point + 1).arg(series.points.size());
}

QString chartTsv(const std::vector<TRateSeries>& series) {
    // Each line through the grid's own TSV writer, so that a change such as "+500 (+0.08%)"
    // pastes as text and never runs as a spreadsheet formula; line by line, as its blocks pad
    // a short row to the longest.
    QString tsv;
    const auto line = [&tsv](std::vector<QString> cells) {
        tsv += tsvText(blockOfRows({std::move(cells)}));
    };
    for (std::size_t i = 0; i < series.size(); ++i) {
        if (i > 0)
            tsv += QLatin1Char('\n');
        line({shownTitle(series[i])});
        line({QStringLiteral("time"), QStringLiteral("price"), QStringLiteral("change")});
        for (const TRatePoint& point : series[i].points)
            line({clockText(point.time), shownPrice(point), withVisibleControls(point.changeText)});
    }
    return tsv;
}

} // namespace halvo::widgets::chart
