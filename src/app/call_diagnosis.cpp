#include "call_diagnosis.h"

namespace halvo::app {

std::string diagnose(const CallOutcome&) {
    return {};
}

} // namespace halvo::app
