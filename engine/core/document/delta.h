#pragma once
// The text of a text block: an ordered list of text operations. A stored text holds inserts only;
// change deltas also retain and delete. A Delta is a mutable value owned by whoever builds it.
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/document/text_operation.h"

class Delta {
 public:
  // The length an exhausted operation cursor reports: 2^53 - 1.
  static constexpr int64_t kEndlessLength = 9007199254740991LL;

  Delta() = default;
  // Takes the operations as they are, without merging.
  explicit Delta(std::vector<TextOperation> operations) : _operations(std::move(operations)) {}

  Delta &insert(const QString &text, Attributes attributes = nullptr);
  Delta &retain(int64_t length, Attributes attributes = nullptr);
  // Named with a trailing underscore because `delete` is reserved in C++.
  Delta &delete_(int64_t length);

  // Appends with merging: equal neighbours grow, an insert goes before a trailing delete.
  void add(TextOperation operation);
  void addAll(const Delta &other);

  // This delta's operations followed by the other's, without merging at the seam.
  Delta operator+(const Delta &other) const;

  Delta slice(int64_t start, std::optional<int64_t> end = std::nullopt) const;
  // The delta equivalent to applying this one and then `other`.
  Delta compose(const Delta &other) const;
  // Drops a trailing retain without attributes.
  Delta &chop();

  int64_t length() const;
  const QString &toPlainText() const;

  // The attributes a character typed at `index` takes (through `tesselEditorSliceAttributes`).
  Attributes sliceAttributes(int64_t index) const;

  // Grapheme-aware caret steps in the plain text.
  int prevRunePosition(int position) const;
  int nextRunePosition(int position) const;

  Json toJson() const;
  // Skips malformed elements; throws TypeError when an "attributes" value is not a map.
  static Delta fromJson(const Json &list);

  const std::vector<TextOperation> &operations() const { return _operations; }
  bool isEmpty() const { return _operations.empty(); }
  std::size_t size() const { return _operations.size(); }
  auto begin() const { return _operations.begin(); }
  auto end() const { return _operations.end(); }

  friend bool operator==(const Delta &a, const Delta &b) { return a._operations == b._operations; }

 private:
  std::vector<TextOperation> _operations;
  mutable std::optional<QString> _plainText;
};

// The slice rule that `Delta::sliceAttributes` calls; replaceable process-wide, null for none.
using SliceAttributesRule = Attributes (*)(const Delta &delta, int64_t index);
extern SliceAttributesRule tesselEditorSliceAttributes;
Attributes defaultTesselEditorSliceAttributes(const Delta &delta, int64_t index);
