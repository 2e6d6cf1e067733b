/*
 * Builds, cuts, composes and serialises lists of text operations. Slicing and composing walk the
 * lists with a cursor that can stop inside an operation, and collect their results mostly through
 * add, which merges neighbours. The plain text is cached on first use and dropped by add; caret
 * steps read that cache. The attributes for typed text come from a replaceable rule whose default
 * looks at the characters on both sides of the index.
 */
#include "engine/core/document/delta.h"

#include <QTextBoundaryFinder>
#include <algorithm>

#include "engine/core/document/type_error.h"

namespace {

// Cursor over a list of operations; exhausted, it yields endless plain retains.
class OpIterator {
 public:
  // Keeps a reference, not a copy: the list must outlive the cursor and must not change while it
  // is in use.
  explicit OpIterator(const std::vector<TextOperation> &operations) : _operations(operations) {}

  bool hasNext() const { return _index < _operations.size(); }
  const TextOperation *peek() const { return hasNext() ? &_operations[_index] : nullptr; }
  int64_t peekLength() const {
    return hasNext() ? _operations[_index].length() - _offset : Delta::kEndlessLength;
  }

  TextOperation next(int64_t length = Delta::kEndlessLength) {
    // The requested length is ignored here and the full endless length comes back, so compose
    // sizes its retain by n and not by the operation it got.
    if (!hasNext()) return TextRetain(Delta::kEndlessLength);
    const TextOperation &op = _operations[_index];
    const int64_t offset = _offset;
    const int64_t remaining = op.length() - offset;
    int64_t taken;
    // On an insert of "hello", next(2) gives "he" and leaves the offset at 2; a plain next() then
    // gives "llo" and moves to the following operation.
    if (length < remaining) {
      taken = length;
      _offset += length;
    } else {
      taken = remaining;
      ++_index;
      _offset = 0;
    }
    switch (op.kind()) {
      case TextOperation::Kind::Delete: return TextDelete(taken);
      case TextOperation::Kind::Retain: return TextRetain(taken, op.attributes());
      case TextOperation::Kind::Insert: break;
    }
    return TextInsert(op.text().mid(offset, taken), op.attributes());
  }

  // Everything not yet taken, the current operation cut to its remainder; the cursor stays.
  std::vector<TextOperation> rest() const {
    std::vector<TextOperation> out;
    if (!hasNext()) return out;
    std::size_t from = _index;
    if (_offset > 0) {
      // A copy takes the cut remainder, so this const cursor does not move; the copy's index then
      // tells where the untouched operations start.
      OpIterator copy = *this;
      out.push_back(copy.next());
      from = copy._index;
    }
    out.insert(out.end(), _operations.begin() + from, _operations.end());
    return out;
  }

 private:
  const std::vector<TextOperation> &_operations;
  std::size_t _index = 0;
  int64_t _offset = 0;
};

const char *const kPartialSliced[] = {"code", "href"};
const char *const kSupportSliced[] = {"bold", "italic", "underline", "strikethrough", "font_color", "bg_color", "code"};

template <std::size_t N>
bool contains(const char *const (&list)[N], const std::string &key) {
  return std::any_of(std::begin(list), std::end(list), [&](const char *k) { return key == k; });
}

Attributes firstAttributes(const Delta &d) {
  return d.isEmpty() ? Attributes() : d.operations().front().attributes();
}

bool hasPartialSliced(const Attributes &a) {
  if (!a.is_object()) return false;
  for (auto it = a.begin(); it != a.end(); ++it)
    if (contains(kPartialSliced, it.key())) return true;
  return false;
}

Attributes withoutPartialSliced(Attributes a) {
  if (!a.is_object()) return a;
  for (const char *k : kPartialSliced) a.erase(k);
  return a;
}

}  // namespace

SliceAttributesRule tesselEditorSliceAttributes = &defaultTesselEditorSliceAttributes;

Delta &Delta::insert(const QString &text, Attributes attributes) {
  add(TextInsert(text, std::move(attributes)));
  return *this;
}

Delta &Delta::retain(int64_t length, Attributes attributes) {
  add(TextRetain(length, std::move(attributes)));
  return *this;
}

Delta &Delta::delete_(int64_t length) {
  add(TextDelete(length));
  return *this;
}

void Delta::add(TextOperation op) {
  if (op.isEmpty()) return;
  // The cached text may no longer match once an operation is added.
  _plainText.reset();
  if (!_operations.empty()) {
    TextOperation &last = _operations.back();
    // Deletes merge without a look at attributes; the merges below need equal maps.
    if (last.isDelete() && op.isDelete()) {
      last._length += op.length();
      return;
    }
    if (mapEquals(last.attributes(), op.attributes())) {
      if (last.isInsert() && op.isInsert()) {
        last._text += op.text();
        return;
      }
      if (last.isDelete() && op.isInsert()) {
        // With matching attributes the insert slips in front of the delete: [retain 2, delete 3]
        // plus insert "x" becomes [retain 2, insert "x", delete 3]. The delete stays last, where a
        // following delete can still grow it.
        _operations.insert(_operations.end() - 1, std::move(op));
        return;
      }
      if (last.isRetain() && op.isRetain()) {
        last._length += op.length();
        return;
      }
    }
  }
  _operations.push_back(std::move(op));
}

void Delta::addAll(const Delta &other) {
  for (const auto &op : other._operations) add(op);
}

Delta Delta::operator+(const Delta &other) const {
  std::vector<TextOperation> ops = _operations;
  ops.insert(ops.end(), other._operations.begin(), other._operations.end());
  return Delta(std::move(ops));
}

// Positions count the lengths of all operations, retains and deletes included. A negative start
// means 0, and an end at or before start gives an empty delta. Slicing "hello" from 2 to 4 skips
// "he" and takes "ll".
Delta Delta::slice(int64_t start, std::optional<int64_t> end) const {
  Delta result;
  start = std::max<int64_t>(0, start);
  if (end && *end <= start) return result;
  OpIterator it(_operations);
  int64_t index = 0;
  while ((!end || index < *end) && it.hasNext()) {
    if (index < start) {
      // One call may return less than asked when the operation is shorter, so the index advances
      // by the length really taken.
      index += it.next(start - index).length();
    } else {
      TextOperation op = end ? it.next(*end - index) : it.next();
      index += op.length();
      result.add(std::move(op));
    }
  }
  return result;
}

Delta Delta::compose(const Delta &other) const {
  OpIterator thisIt(_operations);
  OpIterator otherIt(other._operations);
  Delta result;

  // A leading plain retain passes this delta's inserts through untouched and unmerged.
  const TextOperation *first = otherIt.peek();
  if (first && first->isRetain() && first->attributes().is_null()) {
    int64_t left = first->length();
    // Only inserts that fit whole into the retain pass. With "ab", "cd" here and a leading retain
    // of 3 in other, "ab" passes, left becomes 1, and the cursor of other moves on by 2; the main
    // loop splits "cd".
    while (thisIt.peek() && thisIt.peek()->isInsert() && thisIt.peekLength() <= left) {
      left -= thisIt.peekLength();
      result._operations.push_back(thisIt.next());
    }
    if (first->length() - left > 0) otherIt.next(first->length() - left);
  }

  while (thisIt.hasNext() || otherIt.hasNext()) {
    // The order of these branches matters: an insert from other uses up nothing of this delta, and
    // a delete from this delta removes text that other never saw. Both are emitted alone, before
    // the cursors advance together.
    if (otherIt.peek() && otherIt.peek()->isInsert()) {
      result.add(otherIt.next());
    } else if (thisIt.peek() && thisIt.peek()->isDelete()) {
      result.add(thisIt.next());
    } else {
      // At least one cursor still has operations, so the endless length of an exhausted one never
      // decides n.
      const int64_t n = std::min(thisIt.peekLength(), otherIt.peekLength());
      TextOperation a = thisIt.next(n);
      TextOperation b = otherIt.next(n);
      // Over a retain, nulls must stay, since they still have to remove keys from the text the
      // result is applied to. Over an insert the removal is done at once, so they are dropped.
      Attributes attributes = composeAttributes(a.attributes(), b.attributes(), a.isRetain());
      if (b.isRetain() && b.length() > 0) {
        TextOperation op = a.isRetain() ? TextOperation(TextRetain(n, std::move(attributes)))
                                        : TextOperation(TextInsert(a.text(), std::move(attributes)));
        result.add(op);
        // An empty operation is dropped by add, not appended, and may leave the result empty.
        if (!otherIt.hasNext() && !op.isEmpty() && result._operations.back() == op) {
          Delta rest = result + Delta(thisIt.rest());
          rest.chop();
          return rest;
        }
      } else if (b.isDelete() && a.isRetain()) {
        result.add(std::move(b));
      }
    }
  }
  result.chop();
  return result;
}

Delta &Delta::chop() {
  if (!_operations.empty()) {
    const TextOperation &last = _operations.back();
    // The plain text cache can stay, because a retain adds no text to it.
    if (last.isRetain() && attributesEmpty(last.attributes())) _operations.pop_back();
  }
  return *this;
}

int64_t Delta::length() const {
  int64_t sum = 0;
  for (const auto &op : _operations) sum += op.length();
  return sum;
}

const QString &Delta::toPlainText() const {
  // The reference returned points into the cache, so it must not be kept across a later add.
  if (!_plainText) {
    QString text;
    for (const auto &op : _operations)
      if (op.isInsert()) text += op.text();
    _plainText = std::move(text);
  }
  return *_plainText;
}

Attributes Delta::sliceAttributes(int64_t index) const {
  if (!tesselEditorSliceAttributes) return nullptr;
  return tesselEditorSliceAttributes(*this, index);
}

Attributes defaultTesselEditorSliceAttributes(const Delta &delta, int64_t index) {
  if (index < 0) return nullptr;
  // There is no character before index 0, so the first one is used, but a single key outside the
  // supported list makes the whole result null.
  if (index == 0 && !delta.isEmpty()) {
    Attributes attributes = firstAttributes(delta.slice(0, 1));
    if (!attributes.is_object()) return attributes;
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
      if (!contains(kSupportSliced, it.key())) return nullptr;
    return attributes;
  }
  // On an empty delta or beyond the end this slice is empty, which gives null.
  Attributes previous = firstAttributes(delta.slice(index - 1, index));
  if (previous.is_null()) return nullptr;
  if (!hasPartialSliced(previous)) return previous;
  Attributes next = firstAttributes(delta.slice(index, index + 1));
  // At the end of a link the link does not grow: {bold, href} before plain text or the end of the
  // text gives {bold}.
  if (attributesEmpty(next)) return withoutPartialSliced(std::move(previous));
  // Between two characters that both carry such a key, as inside a link, the typed text takes the
  // previous one's attributes whole.
  if (hasPartialSliced(next)) return previous;
  return withoutPartialSliced(std::move(next));
}

int Delta::prevRunePosition(int position) const {
  // Only position 0 gives -1, which tells the caller there is nothing before it; other positions
  // give 0 or more.
  if (position == 0) return -1;
  const QString &text = toPlainText();
  position = std::clamp(position, 0, int(text.size()));
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(position);
  const int previous = int(finder.toPreviousBoundary());
  return previous < 0 ? 0 : previous;
}

int Delta::nextRunePosition(int position) const {
  const QString &text = toPlainText();
  const int n = int(text.size());
  // At most one UTF-16 unit is left here, so the end is the next stop and no boundary search is
  // needed.
  if (position >= n - 1) return n;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(std::max(0, position));
  const int next = int(finder.toNextBoundary());
  return next < 0 ? n : next;
}

Json Delta::toJson() const {
  Json list = Json::array();
  for (const auto &op : _operations) list.push_back(op.toJson());
  return list;
}

Delta Delta::fromJson(const Json &list) {
  if (!list.is_array()) throw TypeError("delta is not a list");
  std::vector<TextOperation> ops;
  ops.reserve(list.size());
  for (const Json &element : list) {
    if (!element.is_object()) continue;
    // Called only once an operation is recognised, so bad attributes on a skipped element or
    // beside a delete do not throw.
    auto readAttributes = [&]() -> Attributes {
      auto attrs = element.find("attributes");
      if (attrs == element.end() || attrs->is_null()) return nullptr;
      if (!attrs->is_object()) throw TypeError("text operation attributes are not a map");
      return *attrs;
    };
    // Keys are tried in the order insert, retain, delete, and one with the wrong type falls
    // through to the next. The operations are kept as stored, without merging.
    auto insert = element.find("insert");
    if (insert != element.end() && insert->is_string()) {
      ops.push_back(TextInsert(fromStd(insert->get_ref<const std::string &>()), readAttributes()));
      continue;
    }
    auto retain = element.find("retain");
    if (retain != element.end() && retain->is_number_integer()) {
      ops.push_back(TextRetain(retain->get<int64_t>(), readAttributes()));
      continue;
    }
    auto del = element.find("delete");
    if (del != element.end() && del->is_number_integer()) ops.push_back(TextDelete(del->get<int64_t>()));
  }
  return Delta(std::move(ops));
}
