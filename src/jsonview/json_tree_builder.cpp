#include "json_tree_builder.h"
void BuildJsonTree(const TJSONValue&, const TJsonTreeSuffixes&, TTreeNodeStore&) {}
