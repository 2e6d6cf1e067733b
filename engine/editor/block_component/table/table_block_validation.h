#pragma once
// The node checks the table and cell builders run before the renderer builds a block: a node
// that fails them is shown by the renderer's fallback view. The table check logs why on the
// "editor" channel at debug level.
class Node;

bool validateTableBlockNode(const Node &node);
bool validateTableCellBlockNode(const Node &node);
