/*
 * Gives each new store one value-initialised record, so FNodes never starts empty.
 */
#include "tree_node_store.h"
TTreeNodeStore::TTreeNodeStore() { FNodes.push_back({}); }
