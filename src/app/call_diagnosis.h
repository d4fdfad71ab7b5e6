// A call's outcome in plain words for the customer: what happened and what to try, from the
// facts the client kept (the report and its failure) and what the reply check made of the
// body. English, in the tone of the window's error texts; no Qt, so it is tested alone.
//
// Error contract: nothing here throws except on allocation failure.
#pragma once

#include "halvo/net/call_report.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace halvo::app {

// What the command made of the body of a call that got a 200.
struct ReplyVerdict {
    enum class Kind {
        NotChecked, // no 200, or the call was stopped before
        Json,       // an object: the tree and the table show it
        NotObject,  // JSON, but not an object (an array, a string ...)
        NotJson,    // the check refused it
        TooLarge,   // too large to show (detail: the window's line saying so)
    };
    Kind kind = Kind::NotChecked;
    // Where the parse stopped (a byte offset in the reply) and why, for NotJson when known.
    std::optional<std::size_t> position;
    std::string detail;
};

struct CallOutcome {
    const halvo::net::CallReport* report = nullptr;
    int status = 0;       // the final reply's code, 0 when none came whole
    bool stopped = false; // Escape ended the call
    ReplyVerdict verdict;
    // The service's Retry-After, when it gave one (a 429 or a 503, say).
    std::optional<std::chrono::seconds> retryAfter;
};

// One or two sentences: "The service refused the token (401 Unauthorized). Check the token
// you typed, or whether your plan covers this API."
std::string diagnose(const CallOutcome& outcome);

} // namespace halvo::app
