#pragma once
// Putting a new image block at the caret: an empty paragraph is replaced by the image, any other
// block gets the image right after it; the caret goes to the block after the caret's block.
#include <QString>
#include <optional>

#include "engine/core/location/selection.h"

class Document;
class EditorState;
class Transaction;

struct InsertImage {
  static void insertImageNode(EditorState &editorState, const QString &source);
  // The insertion written into `transaction`; false (nothing written) without a collapsed
  // selection whose block exists.
  static bool insertImageNodeTo(Transaction &transaction, const std::optional<Selection> &selection,
                                const QString &source);
};
