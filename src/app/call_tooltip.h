// The tooltip that explains the last call: one line per request (redirects in order) with the
// time of each step, the bytes received and the TLS session, as net::describeCall words it.
// The text is shown as plain text whatever it holds: certificate names come from the server
// and the URL from the user, so they are escaped, never taken for markup, and their controls
// are shown as marks.
#pragma once

#include "halvo/net/call_report.h"

#include <QString>

namespace halvo::app {

QString callReportToolTip(const halvo::net::CallReport& report);
// The same explanation for assistive technology, which reads markup aloud: plain text, one line
// per request.
QString callReportPlainText(const halvo::net::CallReport& report);

} // namespace halvo::app
