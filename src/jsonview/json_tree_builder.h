// Builds the nodes of a JSON tree view from a value tree, depth first and without recursion: one
// node for the root and one for every member and element below it.
//
// Error contract: throws EUnknownJsonValueDescendant for a value of no known kind, with the
// nodes built so far left in the store; std::bad_alloc when memory runs out.
#pragma once

#include "halvo/json/json_value.h"
#include "tree_node_store.h"

#include <memory>

namespace halvo::jsonview {

// What a built node shows, kept as its text source's tag: the root value, a member of an object
// (the source is the member), or an element of an array (the source is the value; the node's
// row is its index).
enum class TJsonNodeLabel : unsigned { Root = 0, Member = 1, Element = 2 };

struct TJsonTreeSuffixes {
    bool childrenCounts = true; // " (n)" after container nodes
    bool byteSizes = false;     // " (size: n bytes)" after container nodes
};

// Appends the nodes of root at the top level of store. The nodes' texts are made from root's
// values whenever they are asked for, so those values must live as long as store keeps the
// nodes: store keeps owner for that (empty when the caller sees to it otherwise).
void buildJsonTree(const TJSONValue& root, const TJsonTreeSuffixes& suffixes, TTreeNodeStore& store,
                   std::shared_ptr<const void> owner = {});

} // namespace halvo::jsonview
