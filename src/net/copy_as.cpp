#include "halvo/net/copy_as.h"

namespace halvo::net {

std::string curlCommand(std::string_view, bool) {
    return {};
}

std::string powerShellCommand(std::string_view, bool) {
    return {};
}

} // namespace halvo::net
