// The steps of each request of a call (name resolution, connect, TLS, first byte, the rest) as
// bars on one time axis, each redirect under the one before, with their times; and the same
// as text, for a screen reader and for copying.
//
// Each step has a colour and a pattern of its own, named in a legend over the bars, and every
// request's row says its steps' times in words under its bar, so no step is told by colour
// alone. The colours follow the palette: a dark window gets light bars. A request that failed
// shows the time it spent after its last step as an empty outline.
//
// Error contract: nothing here throws except on allocation failure.
#pragma once

#include "halvo/net/call_report.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

namespace halvo::app {

// One line per request, in order:
// "1. GET https://host/path?token=…: resolve 0.3 ms, connect 0.5 ms, TLS 12.3 ms, first byte
// 3.1 ms, rest 40.2 ms; starts at 0.0 ms, total 56.7 ms"
// A step not reached or not taken (TLS under http) is left out; a request with none says "no
// step timed". A failed request ends with "; failed at <step>" (RequestReport::failedStep).
// Times are milliseconds with one decimal and thousands separators ("1,234.5 ms"). The URL is
// shown with its controls as visible marks.
QStringList timelineLines(const halvo::net::CallReport& report);

// Where each request's bar starts, from the call's start: the reports' own starts, or, when
// they are all zero in a call of several requests (a client that did not time them), one
// after another by their totals.
std::vector<halvo::net::Milliseconds> timelineStarts(const halvo::net::CallReport& report);

class TCallTimeline : public QWidget {
public:
    explicit TCallTimeline(QWidget* parent = nullptr);

    void setReport(const halvo::net::CallReport& report);
    // timelineLines of the report shown, joined by LF; also the accessible description.
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The time axis's span: x of the call's start and of the end of its last request, and the
    // rows' height. Empty without requests.
    QRect plotRect() const;
    // The bar of request index, from the top of its bar to its bottom, across the plot.
    QRect barRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Metrics;
    Metrics metrics() const;
    double span() const;
    void paintLegend(QPainter& painter, const Metrics& m) const;
    void paintRequest(QPainter& painter, const Metrics& m, int index) const;
    void paintAxis(QPainter& painter, const Metrics& m) const;
    void paintTimes(QPainter& painter, const Metrics& m, const halvo::net::RequestReport& request,
                    QPoint at) const;

    halvo::net::CallReport FReport;
    std::vector<halvo::net::Milliseconds> FStarts;
};

} // namespace halvo::app
