// A painted chart of the price of one or several rates over this run's calls: time of each call
// across, price up, one line per rate in a colour and a marker shape of its own, the lowest and
// highest point of each rate marked and labelled with the service's own text, a point whose
// price is not a number left as a gap. The same data reaches a screen reader as the widget's
// description and a keyboard cursor, and a copy as tab-separated text.
//
// Everything in a series (titles, prices, changes) is data from the network: it is drawn as
// plain text, bidirectional and other controls as visible marks; the caller's numbers are used
// only to place points, never shown.
//
// Error contract: nothing here throws but std::bad_alloc; an index out of range is ignored.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace halvo::widgets {

// One call's price of a rate. priceText and changeText are the service's text (changeText empty
// for the first call, or as the caller worked it out); value is the price as a number, empty
// when the text is not one.
struct TRatePoint {
    QDateTime time;
    QString priceText;
    std::optional<double> value;
    QString changeText;
};

struct TRateSeries {
    QString title;
    std::vector<TRatePoint> points;
};

class TRateChart : public QWidget {
    Q_OBJECT

public:
    explicit TRateChart(QWidget* parent = nullptr);

    void setSeries(std::vector<TRateSeries> series);
    void appendPoint(int series, TRatePoint point);
    const std::vector<TRateSeries>& series() const { return FSeries; }

    // Per rate: its title on a line, "time\tprice\tchange", one line per call; a blank line
    // between rates. Controls in any field show as marks, so a tab in a price cannot split it,
    // and a field that would run as a spreadsheet formula gets a leading apostrophe
    // (grid_export.h).
    QString toTsv() const;

    // The keyboard cursor: a rate and one of its points, -1 when there is none.
    int currentSeries() const { return FCurrentSeries; }
    int currentPoint() const { return FCurrentPoint; }
    void setCurrent(int series, int point);

    // Where the point is painted, in widget coordinates; empty for a point that is not a number
    // or out of range. What tests and tooltips place by.
    std::optional<QPointF> pointPosition(int series, int point) const;

    // The colour of a rate on the palette's base: at least 4.5:1 against it, in a dark theme as
    // in a light one.
    QColor seriesColor(int series) const;
    static QColor seriesColorOn(int series, const QColor& base);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The cursor moved (keyboard or setCurrent); series and point as currentSeries/currentPoint.
    void currentChanged(int series, int point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void describe();

    std::vector<TRateSeries> FSeries;
    std::vector<std::vector<qint64>> FTimes; // each point's instant, as chart::timesOf
    int FCurrentSeries = -1;
    int FCurrentPoint = -1;
};

} // namespace halvo::widgets
