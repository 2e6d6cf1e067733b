// compose checked against the plainest model of a rich text: one cell per UTF-16 code unit, each
// with its attribute map. Applying a then b to such a text must give what applying a.compose(b)
// gives, for random texts and changes (seeded, so a failure repeats).
#include <gtest/gtest.h>

#include <random>

#include "tests/support/qt_print.h"

#include "engine/core/document/delta.h"

namespace detail_delta_reference {

struct Cell {
  QChar unit;
  Attributes attributes;
};
using RichText = std::vector<Cell>;

// Changes never reach past the end of the text they are applied to.
RichText applyChange(const RichText &text, const Delta &change) {
  RichText out;
  std::size_t at = 0;
  for (const TextOperation &op : change) {
    if (op.isInsert()) {
      for (QChar unit : op.text()) out.push_back({unit, composeAttributes(nullptr, op.attributes())});
    } else if (op.isRetain()) {
      for (int64_t k = 0; k < op.length(); ++k, ++at)
        out.push_back({text.at(at).unit, composeAttributes(text.at(at).attributes, op.attributes())});
    } else {
      at += std::size_t(op.length());
    }
  }
  out.insert(out.end(), text.begin() + std::ptrdiff_t(at), text.end());
  return out;
}

bool sameText(const RichText &a, const RichText &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].unit != b[i].unit || !mapEquals(a[i].attributes, b[i].attributes)) return false;
  return true;
}

class Generator {
 public:
  explicit Generator(uint32_t seed) : _random(seed) {}

  int below(int n) { return int(_random() % uint32_t(n)); }

  // Units in whole pairs, so only edit boundaries split them.
  QString text(int maxChars) {
    static const QString pieces[] = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("\U0001F600"),
                                     QStringLiteral("\U0001F1F3")};
    QString out;
    for (int n = below(maxChars + 1); n > 0; --n) out += pieces[below(4)];
    return out;
  }

  Attributes insertAttributes() {
    switch (below(5)) {
      case 0: return Json{{"bold", true}};
      case 1: return Json{{"italic", true}, {"bold", true}};
      case 2: return Json{{"font_color", "red"}};
      case 3: return Json::object();
      default: return nullptr;
    }
  }

  Attributes retainAttributes() {
    switch (below(7)) {
      case 0: return Json{{"bold", true}};
      case 1: return Json{{"bold", nullptr}};
      case 2: return Json{{"italic", true}, {"bold", nullptr}};
      case 3: return Json{{"font_color", "blue"}};
      case 4: return Json{{"font_color", nullptr}};
      case 5: return Json::object();
      default: return nullptr;
    }
  }

  // A stored text: inserts as they are read from a note, unmerged and possibly empty.
  Delta storedText() {
    std::vector<TextOperation> ops;
    for (int n = below(5); n > 0; --n) ops.push_back(TextInsert(text(3), insertAttributes()));
    return Delta(std::move(ops));
  }

  // A change over `length` code units, unmerged, with zero-length operations now and then.
  Delta change(int64_t length) {
    std::vector<TextOperation> ops;
    int64_t left = length;
    for (int n = below(6); n > 0; --n) {
      const int64_t span = left > 0 ? below(int(left) + 1) : 0;
      switch (below(3)) {
        case 0: ops.push_back(TextInsert(text(2), insertAttributes())); break;
        case 1: ops.push_back(TextRetain(span, retainAttributes())); left -= span; break;
        default: ops.push_back(TextDelete(span)); left -= span;
      }
    }
    return Delta(std::move(ops));
  }

 private:
  std::mt19937 _random;
};

RichText richText(const Delta &stored) { return applyChange({}, stored); }

int64_t lengthOf(const RichText &text) { return int64_t(text.size()); }

}  // namespace detail_delta_reference

TEST(DeltaCompose, AgreesWithApplyingOneChangeAfterTheOther) {
  using namespace detail_delta_reference;
  Generator random(20240611);
  for (int round = 0; round < 4000; ++round) {
    const Delta stored = random.storedText();
    const RichText text = richText(stored);
    const Delta a = random.change(lengthOf(text));
    const RichText afterA = applyChange(text, a);
    const Delta b = random.change(lengthOf(afterA));
    const RichText afterB = applyChange(afterA, b);
    const auto context = [&] {
      return "round " + std::to_string(round) + "\n text " + jsonText(stored.toJson()) + "\n a " + jsonText(a.toJson()) +
             "\n b " + jsonText(b.toJson());
    };

    const Delta ab = a.compose(b);
    ASSERT_TRUE(sameText(applyChange(text, ab), afterB)) << context() << "\n a.compose(b) " << jsonText(ab.toJson());

    // A stored text composed with a change is the changed text, still inserts only.
    const Delta composed = stored.compose(a);
    ASSERT_TRUE(sameText(richText(composed), afterA)) << context() << "\n text.compose(a) " << jsonText(composed.toJson());
    for (const TextOperation &op : composed) ASSERT_TRUE(op.isInsert()) << context();

    // And what compose makes survives the stored form, lone halves included.
    ASSERT_EQ(Delta::fromJson(parseJson(jsonText(ab.toJson()))), ab) << context();
  }
}
