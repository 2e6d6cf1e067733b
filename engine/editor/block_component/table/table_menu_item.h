#pragma once
// What the slash menu's "Table" item does: a 2 x 2 table of empty cells at the caret, replacing
// an empty text block or going after the caret's block, with the caret in the top-left cell.
class EditorState;
class Transaction;

struct TableMenuItem {
  static void insertTable(EditorState &editorState);
  // The insertion written into `transaction`; false without a collapsed selection whose block exists.
  static bool insertTableTo(Transaction &transaction);
};
