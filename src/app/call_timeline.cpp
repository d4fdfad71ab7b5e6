#include "call_timeline.h"

namespace halvo::app {

QStringList timelineLines(const halvo::net::CallReport&) {
    return {};
}

TCallTimeline::TCallTimeline(QWidget* parent) : QWidget(parent) {}

void TCallTimeline::setReport(const halvo::net::CallReport& report) {
    FReport = report;
    update();
}

QString TCallTimeline::text() const {
    return timelineLines(FReport).join(u'\n');
}

QSize TCallTimeline::sizeHint() const {
    return {480, 120};
}

void TCallTimeline::paintEvent(QPaintEvent*) {}

} // namespace halvo::app
