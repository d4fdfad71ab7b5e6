#include "call_tooltip.h"

#include "halvo/text/qt_units.h"
#include "halvo/text/text_utils.h"

#include <QStringList>

namespace halvo::app {

namespace {

// A line of the explanation as it is shown: the URL the user typed and the names the server
// gave go in unit for unit, their controls as marks.
QString shownLine(const std::string& line) {
    return text::withVisibleControls(text::qStringFromUtf8(line));
}

} // namespace

QString callReportToolTip(const halvo::net::CallReport& report) {
    // A tooltip is rich text whenever Qt::mightBeRichText guesses so; said as rich text on
    // purpose and escaped, it always reads as the plain text. One paragraph per request, which
    // the tooltip wraps at its own width: a request's line is far wider than a screen.
    QString toolTip;
    for (const std::string& line : halvo::net::describeCall(report)) {
        toolTip += QStringLiteral("<p style='white-space:pre-wrap'>") +
                   shownLine(line).toHtmlEscaped() + QStringLiteral("</p>");
    }
    return toolTip;
}

QString callReportPlainText(const halvo::net::CallReport& report) {
    QStringList lines;
    for (const std::string& line : halvo::net::describeCall(report))
        lines << shownLine(line);
    return lines.join(u'\n');
}

} // namespace halvo::app
