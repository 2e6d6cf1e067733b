#pragma once
// The structural edits of the engine's table: add, delete, duplicate and clear a row or a column,
// and colour one. Each edit first checks that every cell it needs exists and then changes the
// table in one transaction, so that a malformed table is left untouched and one undo takes the
// whole edit back. No edit moves the selection.
#include <QString>
#include <optional>

#include "engine/core/document/node.h"
#include "engine/editor/block_component/table/util.h"

class EditorState;
class Transaction;

class TableActions {
 public:
  // `position` is the index of the row or column acted on; for an add, the index the new one gets
  // (0 to the count), for the others 0 to the count - 1.
  static void add(const NodePtr &table, int position, EditorState &editorState, TableDirection direction);
  // Deleting the last row or column removes the table; a document never becomes empty by it.
  static void delete_(const NodePtr &table, int position, EditorState &editorState, TableDirection direction);
  static void duplicate(const NodePtr &table, int position, EditorState &editorState, TableDirection direction);
  // Puts an empty paragraph in front of each cell's content; the old content stays behind it.
  static void clear(const NodePtr &table, int position, EditorState &editorState, TableDirection direction);
  // No colour removes the key from the cells.
  static void setBgColor(const NodePtr &table, int position, EditorState &editorState,
                         const std::optional<QString> &color, TableDirection direction);

  // The same edits written into a transaction; false (with a debug line, the transaction
  // untouched) when the table lacks a cell the edit needs or the position is out of range.
  static bool addTo(Transaction &transaction, const NodePtr &table, int position, TableDirection direction);
  static bool deleteTo(Transaction &transaction, const NodePtr &table, int position, TableDirection direction);
  static bool duplicateTo(Transaction &transaction, const NodePtr &table, int position, TableDirection direction);
  static bool clearTo(Transaction &transaction, const NodePtr &table, int position, TableDirection direction);
  static bool setBgColorTo(Transaction &transaction, const NodePtr &table, int position,
                           const std::optional<QString> &color, TableDirection direction);
};
