#include "call_tooltip.h"

#include <QStringList>

namespace halvo::app {

QString callReportToolTip(const halvo::net::CallReport& report) {
    // A tooltip is rich text whenever Qt::mightBeRichText guesses so; said as rich text on
    // purpose and escaped, it always reads as the plain text. One paragraph per request, which
    // the tooltip wraps at its own width: a request's line is far wider than a screen.
    QString toolTip;
    for (const std::string& line : halvo::net::describeCall(report)) {
        toolTip += QStringLiteral("<p style='white-space:pre-wrap'>") +
                   QString::fromStdString(line).toHtmlEscaped() + QStringLiteral("</p>");
    }
    return toolTip;
}

QString callReportPlainText(const halvo::net::CallReport& report) {
    QStringList lines;
    for (const std::string& line : halvo::net::describeCall(report))
        lines << QString::fromStdString(line);
    return lines.join(u'\n');
}

} // namespace halvo::app
