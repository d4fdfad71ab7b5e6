// The allowance of one evaluation: the nodes it may visit, its stop flag and its time limit.
// tick() counts a visit and throws EvalFailure once the allowance is spent; nothing else throws.
#pragma once

#include "query_regex.h"

#include "halvo/json/json_query.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace halvo::json::query {

// How often (in nodes visited) the clock is read; the stop flag is read at every node.
constexpr std::uint64_t kClockCheckMask = 1023;

struct EvalFailure {
    EvalStatus status;
    std::string message;
};

class VisitBudget {
public:
    explicit VisitBudget(const EvalOptions& options) : FMaxVisits(options.maxVisits) {
        FBudget.stop = options.stop;
        if (options.timeLimit.count() > 0) {
            FBudget.hasDeadline = true;
            FBudget.deadline = Budget::Clock::now() + options.timeLimit;
            FTimeLimit = options.timeLimit;
        }
    }
    VisitBudget(const VisitBudget&) = delete;
    VisitBudget& operator=(const VisitBudget&) = delete;

    void tick() {
        ++FTick;
        if (FBudget.stopped())
            throw EvalFailure{EvalStatus::Stopped, "stopped"};
        if (FTick > FMaxVisits)
            throw EvalFailure{EvalStatus::TooManyNodes,
                              "more than " + std::to_string(FMaxVisits) + " nodes visited"};
        if ((FTick & kClockCheckMask) == 0 && FBudget.spent())
            budgetSpent();
    }

    [[noreturn]] void budgetSpent() const {
        if (FBudget.exhausted == EvalStatus::Stopped)
            throw EvalFailure{EvalStatus::Stopped, "stopped"};
        throw EvalFailure{EvalStatus::TimedOut,
                          "gave up: the query ran past its time limit of " + timeLimitText()};
    }

    // Read by the matchers too, which hold its address: the budget does not move.
    Budget* budget() { return &FBudget; }

private:
    std::string timeLimitText() const {
        const auto ms = FTimeLimit.count();
        if (ms % 1000 == 0)
            return std::to_string(ms / 1000) + " s";
        return std::to_string(ms) + " ms";
    }

    std::uint64_t FMaxVisits;
    Budget FBudget;
    std::chrono::milliseconds FTimeLimit{0};
    std::uint64_t FTick = 0;
};

} // namespace halvo::json::query
