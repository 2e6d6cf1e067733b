#pragma once
// One operation of a text delta: insert text, retain a range (optionally re-attributing it) or
// delete a range. Lengths count UTF-16 code units. Plain values; the three kinds share one layout
// so that deltas can hold them by value.
#include <QString>
#include <cstdint>

#include "engine/core/document/attributes.h"

class TextOperation {
 public:
  enum class Kind { Insert, Retain, Delete };

  Kind kind() const { return _kind; }
  bool isInsert() const { return _kind == Kind::Insert; }
  bool isRetain() const { return _kind == Kind::Retain; }
  bool isDelete() const { return _kind == Kind::Delete; }

  // The inserted text (empty for retains and deletes).
  const QString &text() const { return _text; }
  int64_t length() const { return _kind == Kind::Insert ? _text.size() : _length; }
  bool isEmpty() const { return length() == 0; }
  // Null, or the attribute map (a delete never has one).
  const Attributes &attributes() const { return _attributes; }

  Json toJson() const;

  // Same kind, same text or length, attributes equal under mapEquals.
  friend bool operator==(const TextOperation &a, const TextOperation &b);

 protected:
  TextOperation(Kind kind, QString text, int64_t length, Attributes attributes)
      : _kind(kind), _text(std::move(text)), _length(length), _attributes(std::move(attributes)) {}

 private:
  friend class Delta;
  Kind _kind;
  QString _text;
  int64_t _length = 0;
  Attributes _attributes;
};

class TextInsert : public TextOperation {
 public:
  explicit TextInsert(QString text, Attributes attributes = nullptr)
      : TextOperation(Kind::Insert, std::move(text), 0, std::move(attributes)) {}
};

class TextRetain : public TextOperation {
 public:
  explicit TextRetain(int64_t length, Attributes attributes = nullptr)
      : TextOperation(Kind::Retain, {}, length, std::move(attributes)) {}
};

class TextDelete : public TextOperation {
 public:
  explicit TextDelete(int64_t length) : TextOperation(Kind::Delete, {}, length, nullptr) {}
};
