// What the main window keeps of the last call once it has ended, for the call details window:
// the client's report, the outcome the window showed and the body as received. Held by
// shared pointer, so the details window follows the last call without copying its body.
// No Qt beyond a time of day, so the facts drawn from it are tested without a window.
#pragma once

#include "call_diagnosis.h"

#include "halvo/net/call_report.h"

#include <QString>
#include <QTime>

#include <chrono>
#include <memory>
#include <string>

namespace halvo::app {

struct TCallRecord {
    QTime endedLocal; // as the window's other texts show the call's time
    std::chrono::system_clock::time_point endedAt;
    halvo::net::CallReport report;
    int status = 0; // WebApiResult::status
    // The final reply's status line as received, also after a failure (where the main window's
    // label stays empty); empty when no reply came whole.
    std::string statusLine;
    // What the memo said below its heading, exactly as it said it; empty after a success.
    QString designText;
    // The body shown in the reply view, UTF-8: a 200's result (the bytes the memo and the tree
    // share), otherwise the reply's body the client kept; null when there is none.
    std::shared_ptr<const std::string> body;
    // A 200's bytes as received when they differ from body (another charset, ill-formed UTF-8).
    std::shared_ptr<const std::string> receivedBody;
    // Whether the body of the kept error reply was cut at the client's bound.
    bool bodyCut = false;
    ReplyVerdict verdict;
    bool stopped = false; // Escape ended the call
};

} // namespace halvo::app
