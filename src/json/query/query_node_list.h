// How the evaluation fills a NodeList: its nodes and the steps of their paths, which the public
// header keeps to itself. Private to halvo_json_query.
#pragma once

#include "halvo/json/json_query.h"

namespace halvo::json::detail {

struct NodeListAccess {
    using Node = NodeList::Node;
    using Step = NodeList::Step;
};

} // namespace halvo::json::detail
