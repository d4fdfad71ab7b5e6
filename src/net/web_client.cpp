#include "net/web_client.h"

namespace halvo::net {

WebApiResult callWebApi(std::string_view, const CallOptions&) {
    WebApiResult result;
    result.body = u"Error on request: not available yet [ 0 ]";
    return result;
}

std::string versionText() {
    return {};
}

} // namespace halvo::net
