// I-Regexp (RFC 9485) for match() and search(): checked and translated into ICU's syntax as
// RFC 9485 section 5 describes, compiled by ICU, run by ICU with its time and stack limits set,
// so that a pattern that backtracks without end stops with an outcome of its own.
//
// '^' and '$' outside a character class are anchors: the start and the end of the subject
// (ICU's \A and \z, as ECMAScript's ^ and $ without the m flag). RFC 9485's grammar counts them
// among the NormalChars, but the mappings of its section 5 (to ECMAScript, PCRE, RE2, Ruby)
// pass them through unescaped, where every one of those dialects reads them as anchors, and the
// JSONPath Compliance Test Suite wants match(@, '^ab.*') to match "ab". So a pattern means here
// what it means in the dialects the RFC maps it to; a literal '^' is written \^ (an I-Regexp
// escape), a literal '$' [$] (I-Regexp has no escape for it).
#pragma once

#include "halvo/json/json_query.h"
#include "query_text.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include <unicode/regex.h>

namespace halvo::json::query {

// ICU counts its time limit in steps of its match engine; 1000 of them ended (a|aa)*c on 45
// a's after about 0.1 s of processor time on the machine the bench runs on. A match that needs
// more is refused rather than left to run for seconds in a filter over a whole reply.
inline constexpr std::int32_t kRegexTimeLimit = 1000;
// Bytes of backtracking stack one match may use.
inline constexpr std::int32_t kRegexStackLimit = 8 << 20;
// Groups nested deeper than this make a pattern that is refused.
inline constexpr int kMaxRegexNesting = 256;

// The ICU pattern text for an I-Regexp, or false when Pattern is not I-Regexp.
bool translateIRegexp(Text pattern, std::u16string& icu);

struct CompiledRegex {
    std::unique_ptr<icu::RegexPattern> pattern; // null: not I-Regexp (or ICU refused it)
};

// Compiles Pattern; never throws except std::bad_alloc.
std::unique_ptr<CompiledRegex> compileIRegexp(Text pattern);

// What is left of one evaluation's budget: its stop flag and its deadline. A matcher reads it
// while it runs (through ICU's match callback), so that neither a stop nor the deadline waits
// for a match that backtracks up to its own limit, however many subjects come after it.
struct Budget {
    using Clock = std::chrono::steady_clock;
    const std::atomic<bool>* stop = nullptr;
    bool hasDeadline = false;
    Clock::time_point deadline{};
    // Why the budget ran out, once spent() said so.
    EvalStatus exhausted = EvalStatus::Ok;

    bool stopped() const noexcept { return stop && stop->load(std::memory_order_relaxed); }
    // Reads the flag and the clock; true (with Exhausted set) when either says to end.
    bool spent() noexcept {
        if (stopped())
            exhausted = EvalStatus::Stopped;
        else if (hasDeadline && Clock::now() >= deadline)
            exhausted = EvalStatus::TimedOut;
        return exhausted != EvalStatus::Ok;
    }
};

enum class RegexOutcome : std::uint8_t { Match, NoMatch, TooCostly, BudgetSpent };

// One matcher per pattern and evaluation, reset for each subject, so that a filter over a
// million nodes does not make a million matchers.
class RegexRunner {
public:
    // Budget, when given, must outlive the runner.
    RegexOutcome run(const icu::RegexPattern& pattern, Text subject, bool whole,
                     Budget* budget = nullptr);

private:
    std::unique_ptr<icu::RegexMatcher> FMatcher;
    const icu::RegexPattern* FFor = nullptr;
    icu::UnicodeString FEmpty;
};

} // namespace halvo::json::query
