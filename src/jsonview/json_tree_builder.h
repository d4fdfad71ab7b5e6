// Builds the nodes of a JSON tree in the generic node store, depth first and without recursion:
// one node for the root and one for every member and element below it. A view shows a loaded
// document through the JSON tree index instead (json_tree_index.h); this store is for a tree
// that also gets nodes by hand.
//
// Error contract: throws EUnknownJsonValueDescendant for a value of no known kind, with the
// nodes built so far left in the store; std::bad_alloc when memory runs out.
#pragma once

#include "halvo/json/json_node_text.h"
#include "halvo/json/json_value.h"
#include "halvo/tree/tree_node_store.h"

#include <memory>

namespace halvo::jsonview {

using halvo::json::TJsonTreeSuffixes;

// Appends the nodes of root at the top level of store. The nodes' texts are made from root's
// values whenever they are asked for, so those values must live as long as store keeps the
// nodes: store keeps owner for that (empty when the caller sees to it otherwise).
void buildJsonTree(const TJSONValue& root, const TJsonTreeSuffixes& suffixes, TTreeNodeStore& store,
                   std::shared_ptr<const void> owner = {});

} // namespace halvo::jsonview
