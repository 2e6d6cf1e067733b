#include "app/spreadsheet/recalc.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "app/spreadsheet/cell_ref.h"
#include "app/spreadsheet/evaluator.h"
#include "app/spreadsheet/formula.h"
#include "app/spreadsheet/sheet_data.h"

namespace detail_recalc {

// The depth of a tree as the evaluator recurses over it: a chain of operators is one loop.
int treeDepth(const Expr &expr) {
  switch (expr.kind()) {
    case Expr::Kind::unary:
      return 1 + treeDepth(*static_cast<const Unary &>(expr).operand);
    case Expr::Kind::binary: {
      const BinaryChain chain = binaryChain(static_cast<const Binary &>(expr));
      int deepest = treeDepth(*chain.first);
      for (const Binary *link : chain.links) deepest = std::max(deepest, treeDepth(*link->right));
      return 1 + deepest;
    }
    case Expr::Kind::call: {
      int deepest = 0;
      for (const ExprPtr &arg : static_cast<const Call &>(expr).args) deepest = std::max(deepest, treeDepth(*arg));
      return 1 + deepest;
    }
    default:
      return 1;
  }
}

// Thrown through the evaluator when the next reference would make the machine stack too deep: the
// cells that were being computed (outermost first) and, last, the cell that is needed.
struct NeedCells {
  std::vector<int> chain;
};

struct Parsed {
  std::shared_ptr<const Expr> tree;  // null when the formula has a syntax error
  int depth = 0;
};

// One run. Cells are numbered by their place among the stored keys and everything of a run is
// kept per number, so a reference costs one lookup of its row and column instead of writing and
// hashing its A1 text. Reference chains are followed by recursion only up to a budget of
// evaluator frames; beyond it the chain continues on an explicit stack of cells, so a chain of
// any length computes the same values as unbounded recursion would, without overflowing the
// machine stack. A cell whose computation was cut off is computed again from its start once the
// needed cell is done; since a computation only reads values, the rerun takes exactly the path
// the first one took.
class Recalc final : public CellResolver {
 public:
  static constexpr int frameBudget = 4096;

  explicit Recalc(const SheetData &sheet) : _sheet(sheet) {
    const QStringList &keys = sheet.keys();
    const size_t n = size_t(keys.size());
    _raw.reserve(n);
    _state.assign(n, State::open);
    _values.resize(n);
    _parsed.resize(n);
    _byRef.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const QString &key = keys.at(qsizetype(i));
      _raw.push_back(sheet.rawAt(key).trimmed());
      // Only keys in their written form are reachable by a reference.
      const std::optional<CellRef> ref = CellRef::parse(key);
      if (ref && ref->a1() == key) {
        _byRef.emplace(packed(*ref), int(i));
        _sorted.emplace_back(*ref, int(i));
      }
    }
    std::sort(_sorted.begin(), _sorted.end(), [](const auto &a, const auto &b) {
      return a.first.row != b.first.row ? a.first.row < b.first.row : a.first.col < b.first.col;
    });
  }

  SheetValue run(int cell) {
    if (_state[size_t(cell)] == State::done) return _values[size_t(cell)];
    if (std::optional<SheetValue> plain = _plainValue(cell)) return *plain;
    std::vector<int> stack{cell};
    _state[size_t(cell)] = State::computing;
    while (!stack.empty()) {
      const int top = stack.back();
      SheetValue value;
      try {
        value = _evaluateFormula(top);
      } catch (NeedCells &need) {
        for (int needed : need.chain) {
          _state[size_t(needed)] = State::computing;
          stack.push_back(needed);
        }
        continue;
      }
      stack.pop_back();
      _finish(top, std::move(value));
    }
    return _values[size_t(cell)];
  }

  SheetValue resolve(const CellRef &ref) override {
    if (ref.row < 0 || ref.col < 0 || ref.row >= _sheet.rows || ref.col >= _sheet.cols) return SheetError::ref();
    const auto stored = _byRef.find(packed(ref));
    // A cell that is not stored is empty.
    if (stored == _byRef.end()) return SheetValue();
    return _evalNested(stored->second);
  }

  // Walks only the stored cells of the range (an empty cell gives nothing to a function and never
  // an error), in the order of the whole walk, and ends with "#REF!" at the first cell outside the
  // sheet, so the work stays bounded by the sheet however large the range.
  void visitRange(const CellRef &from, const CellRef &to,
                  const std::function<bool(const SheetValue &)> &visit) override {
    const int r0 = std::min(from.row, to.row), r1 = std::max(from.row, to.row);
    const int c0 = std::min(from.col, to.col), c1 = std::max(from.col, to.col);
    if (r0 >= _sheet.rows || c0 >= _sheet.cols) {
      visit(SheetError::ref());
      return;
    }
    const bool outside = r1 >= _sheet.rows || c1 >= _sheet.cols;
    // Past the sheet's right edge the first row's walk already leaves it.
    const int lastRow = c1 >= _sheet.cols ? r0 : std::min(r1, _sheet.rows - 1);
    const int lastCol = std::min(c1, _sheet.cols - 1);
    auto it = std::lower_bound(_sorted.begin(), _sorted.end(), CellRef{r0, c0}, [](const auto &entry, const CellRef &ref) {
      return entry.first.row != ref.row ? entry.first.row < ref.row : entry.first.col < ref.col;
    });
    for (; it != _sorted.end() && it->first.row <= lastRow; ++it) {
      if (it->first.col < c0 || it->first.col > lastCol) continue;
      if (!visit(_evalNested(it->second))) return;
    }
    if (outside) visit(SheetError::ref());
  }

 private:
  enum class State : unsigned char { open, computing, done };

  static uint64_t packed(const CellRef &ref) { return (uint64_t(uint32_t(ref.row)) << 32) | uint32_t(ref.col); }

  void _finish(int cell, SheetValue value) {
    _state[size_t(cell)] = State::done;
    _values[size_t(cell)] = std::move(value);
  }

  // The value of a cell that holds no formula (kept), or none for a formula.
  std::optional<SheetValue> _plainValue(int cell) {
    const QString &text = _raw[size_t(cell)];
    if (text.startsWith(QLatin1Char('='))) return std::nullopt;
    SheetValue value;
    if (!text.isEmpty()) {
      if (const std::optional<double> number = parseSheetNumber(text)) {
        value = *number;
      } else {
        value = text;
      }
    }
    _finish(cell, value);
    return value;
  }

  SheetValue _evalNested(int cell) {
    const State state = _state[size_t(cell)];
    if (state == State::done) return _values[size_t(cell)];
    if (state == State::computing) return SheetError::circular();
    if (std::optional<SheetValue> plain = _plainValue(cell)) return *plain;
    const int depth = _parse(cell).depth;
    if (_frames + depth > frameBudget) throw NeedCells{{cell}};
    _state[size_t(cell)] = State::computing;
    _frames += depth;
    SheetValue value;
    try {
      value = _evaluateFormula(cell);
    } catch (NeedCells &need) {
      _state[size_t(cell)] = State::open;
      _frames -= depth;
      need.chain.insert(need.chain.begin(), cell);
      throw;
    }
    _frames -= depth;
    _finish(cell, value);
    return value;
  }

  SheetValue _evaluateFormula(int cell) {
    const Parsed &parsed = _parse(cell);
    if (!parsed.tree) return SheetError::name();
    // A copy of the handle: a rerun after a cut-off chain may find the same tree again.
    const std::shared_ptr<const Expr> tree = parsed.tree;
    return evaluateExpr(*tree, *this);
  }

  const Parsed &_parse(int cell) {
    std::optional<Parsed> &slot = _parsed[size_t(cell)];
    if (slot) return *slot;
    Parsed parsed;
    try {
      parsed.tree = parseFormula(_raw[size_t(cell)].mid(1));
      parsed.depth = treeDepth(*parsed.tree);
    } catch (const FormulaException &) {
      parsed = Parsed{nullptr, 1};
    }
    slot = std::move(parsed);
    return *slot;
  }

  const SheetData &_sheet;
  // Per cell number: the trimmed raw text, where its computation stands, its value, its tree.
  std::vector<QString> _raw;
  std::vector<State> _state;
  std::vector<SheetValue> _values;
  std::vector<std::optional<Parsed>> _parsed;
  std::unordered_map<uint64_t, int> _byRef;
  // The reachable cells by row, then column.
  std::vector<std::pair<CellRef, int>> _sorted;
  int _frames = 0;
};

}  // namespace detail_recalc

SheetValues recalc(const SheetData &sheet) {
  detail_recalc::Recalc run(sheet);
  SheetValues result;
  result.keys = sheet.keys();
  result.values.reserve(sheet.cellCount());
  for (qsizetype i = 0; i < result.keys.size(); ++i) result.values.insert(result.keys.at(i), run.run(int(i)));
  return result;
}
