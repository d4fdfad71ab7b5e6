#include "halvo/net/quota.h"

namespace halvo::net {

std::optional<Quota> readQuota(const std::vector<std::string>&,
                               std::chrono::system_clock::time_point) {
    return std::nullopt;
}

std::string quotaSentence(const std::optional<Quota>&, std::chrono::system_clock::time_point) {
    return "The reply reports no quota.";
}

} // namespace halvo::net
