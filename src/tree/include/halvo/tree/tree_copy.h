// The copy of a tree source into the node store, for a tree that was loaded from one source and
// then gets nodes by hand: the nodes of the source appended at the top level of a store, in the
// source's depth-first order, each with the same parent, row, level and text as in the source.
//
// Texts are not copied where the source makes them from a model record (textSourceOf): the copy
// keeps the record and its tag, so that the copy commands find the value, and its text is asked
// of the source whenever it is read, which the store keeps alive for that. A node of another
// kind has its text copied into the store's buffer.
//
// A node's id in the store is the store's count before the copy plus 1 plus its depth-first
// position in the source: into an empty store, the same id as in a source whose ids are its
// depth-first positions plus 1 (the JSON tree index's), so that handles and expanded states
// kept by id stay valid.
//
// Error contract: throws std::bad_alloc when memory runs out (or std::length_error past the
// store's limits), with the nodes copied so far left in the store and their texts still made.
#pragma once

#include "halvo/tree/tree_node_store.h"
#include "halvo/tree/tree_source.h"

#include <memory>

namespace halvo::tree {

// Appends the nodes of source at the top level of store; store keeps source for their texts.
void copyTree(std::shared_ptr<const TTreeSource> source, TTreeNodeStore& store);

} // namespace halvo::tree
