#pragma once
// The order of the notes of a folder. Stored and sent by its name ("updatedDesc").
#include <QString>
#include <array>
#include <cstdint>

class NoteSort {
 public:
  enum Value : uint8_t { titleAsc, titleDesc, updatedDesc, updatedAsc, createdDesc, createdAsc };

  constexpr NoteSort(Value v = updatedDesc) : _value(v) {}
  constexpr operator Value() const { return _value; }

  // All six, in their declared order.
  static constexpr std::array<Value, 6> values() {
    return {titleAsc, titleDesc, updatedDesc, updatedAsc, createdDesc, createdAsc};
  }
  // The value whose name equals the text exactly; updatedDesc for anything else.
  static NoteSort parse(const QString &text);

  QString name() const;
  // "NoteSort.titleAsc".
  QString toString() const;

 private:
  Value _value;
};
