// The steps of each request of a call (name resolution, connect, TLS, first byte, the rest) as
// bars on one time axis, each redirect under the one before, with their times; and the same
// as text, for a screen reader and for copying.
#pragma once

#include "halvo/net/call_report.h"

#include <QString>
#include <QStringList>
#include <QWidget>

namespace halvo::app {

// One line per request: "1. GET https://host/path?token=…: resolve 0.3 ms (at 0.0 ms), connect
// 0.5 ms, TLS 12.3 ms, first byte 3.1 ms, rest 40.2 ms; total 56.7 ms".
QStringList timelineLines(const halvo::net::CallReport& report);

class TCallTimeline : public QWidget {
public:
    explicit TCallTimeline(QWidget* parent = nullptr);

    void setReport(const halvo::net::CallReport& report);
    // timelineLines of the report shown, joined by LF; also the accessible description.
    QString text() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    halvo::net::CallReport FReport;
};

} // namespace halvo::app
