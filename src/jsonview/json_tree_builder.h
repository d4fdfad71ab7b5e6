// Builds the node texts of a JSON tree view from a value tree, depth first and without
// recursion: one node for the root and one for every member and element below it.
//
// Error contract: throws EUnknownJsonValueDescendant for a value of no known kind, with the
// nodes built so far left in the store; std::bad_alloc when memory runs out.
#pragma once

#include "json_value.h"
#include "tree_node_store.h"

struct TJsonTreeSuffixes {
    bool ChildrenCounts = true; // " (n)" after container nodes
    bool ByteSizes = false;     // " (size: n bytes)" after container nodes
};

// Appends the nodes of Root at the top level of Store.
void BuildJsonTree(const TJSONValue& Root, const TJsonTreeSuffixes& Suffixes,
                   TTreeNodeStore& Store);
