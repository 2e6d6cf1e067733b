#include "app/spreadsheet/recalc.h"

#include <QSet>
#include <algorithm>
#include <memory>
#include <optional>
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
  std::vector<QString> chain;
};

struct Parsed {
  std::shared_ptr<const Expr> tree;  // null when the formula has a syntax error
  int depth = 0;
};

// One run. Reference chains are followed by recursion only up to a budget of evaluator frames;
// beyond it the chain continues on an explicit stack of cells, so a chain of any length computes
// the same values as unbounded recursion would, without overflowing the machine stack. A cell
// whose computation was cut off is computed again from its start once the needed cell is done;
// since a computation only reads values, the rerun takes exactly the path the first one took.
class Recalc final : public CellResolver {
 public:
  static constexpr int frameBudget = 4096;

  explicit Recalc(const SheetData &sheet) : _sheet(sheet) {
    _cache.reserve(sheet.cellCount() * 2);
    _parsed.reserve(sheet.cellCount());
  }

  SheetValue run(const QString &key) {
    if (auto it = _cache.constFind(key); it != _cache.cend()) return *it;
    if (std::optional<SheetValue> plain = _plainValue(key)) return *plain;
    std::vector<QString> stack{key};
    _inProgress.insert(key);
    while (!stack.empty()) {
      const QString top = stack.back();
      SheetValue value;
      try {
        value = _evaluateFormula(top);
      } catch (NeedCells &need) {
        for (QString &cell : need.chain) {
          _inProgress.insert(cell);
          stack.push_back(std::move(cell));
        }
        continue;
      }
      stack.pop_back();
      _inProgress.remove(top);
      _cache.insert(top, value);
    }
    return _cache.value(key);
  }

  SheetValue resolve(const CellRef &ref) override {
    if (ref.row < 0 || ref.col < 0 || ref.row >= _sheet.rows || ref.col >= _sheet.cols) return SheetError::ref();
    return _evalNested(ref.a1());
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
    const std::vector<std::pair<CellRef, QString>> &cells = _sortedCells();
    auto it = std::lower_bound(cells.begin(), cells.end(), CellRef{r0, c0}, [](const auto &entry, const CellRef &ref) {
      return entry.first.row != ref.row ? entry.first.row < ref.row : entry.first.col < ref.col;
    });
    for (; it != cells.end() && it->first.row <= lastRow; ++it) {
      if (it->first.col < c0 || it->first.col > lastCol) continue;
      if (!visit(_evalNested(it->second))) return;
    }
    if (outside) visit(SheetError::ref());
  }

 private:
  // The value of a cell that holds no formula (cached), or none for a formula.
  std::optional<SheetValue> _plainValue(const QString &key) {
    const QString text = _sheet.rawAt(key).trimmed();
    if (text.startsWith(QLatin1Char('='))) return std::nullopt;
    SheetValue value;
    if (!text.isEmpty()) {
      if (const std::optional<double> number = parseSheetNumber(text)) {
        value = *number;
      } else {
        value = text;
      }
    }
    _cache.insert(key, value);
    return value;
  }

  SheetValue _evalNested(const QString &key) {
    if (auto it = _cache.constFind(key); it != _cache.cend()) return *it;
    if (_inProgress.contains(key)) return SheetError::circular();
    if (std::optional<SheetValue> plain = _plainValue(key)) return *plain;
    // A copy: the parse cache may grow (and move its entries) while the formula is evaluated.
    const int depth = _parse(key).depth;
    if (_frames + depth > frameBudget) throw NeedCells{{key}};
    _inProgress.insert(key);
    _frames += depth;
    SheetValue value;
    try {
      value = _evaluateFormula(key);
    } catch (NeedCells &need) {
      _inProgress.remove(key);
      _frames -= depth;
      need.chain.insert(need.chain.begin(), key);
      throw;
    }
    _inProgress.remove(key);
    _frames -= depth;
    _cache.insert(key, value);
    return value;
  }

  SheetValue _evaluateFormula(const QString &key) {
    const Parsed &parsed = _parse(key);
    if (!parsed.tree) return SheetError::name();
    // A copy of the handle: the parse cache may grow while the tree is evaluated.
    const std::shared_ptr<const Expr> tree = parsed.tree;
    return evaluateExpr(*tree, *this);
  }

  const Parsed &_parse(const QString &key) {
    auto it = _parsed.find(key);
    if (it != _parsed.end()) return *it;
    Parsed parsed;
    try {
      const QString text = _sheet.rawAt(key).trimmed();
      parsed.tree = parseFormula(text.mid(1));
      parsed.depth = treeDepth(*parsed.tree);
    } catch (const FormulaException &) {
      parsed = Parsed{nullptr, 1};
    }
    return *_parsed.insert(key, parsed);
  }

  const std::vector<std::pair<CellRef, QString>> &_sortedCells() {
    if (_sorted) return *_sorted;
    std::vector<std::pair<CellRef, QString>> cells;
    cells.reserve(size_t(_sheet.cellCount()));
    for (const QString &key : _sheet.keys()) {
      // Only keys in their written form are reachable by a reference.
      const std::optional<CellRef> ref = CellRef::parse(key);
      if (ref && ref->a1() == key) cells.emplace_back(*ref, key);
    }
    std::sort(cells.begin(), cells.end(), [](const auto &a, const auto &b) {
      return a.first.row != b.first.row ? a.first.row < b.first.row : a.first.col < b.first.col;
    });
    _sorted = std::move(cells);
    return *_sorted;
  }

  const SheetData &_sheet;
  QHash<QString, SheetValue> _cache;
  QSet<QString> _inProgress;
  QHash<QString, Parsed> _parsed;
  std::optional<std::vector<std::pair<CellRef, QString>>> _sorted;
  int _frames = 0;
};

}  // namespace detail_recalc

SheetValues recalc(const SheetData &sheet) {
  detail_recalc::Recalc run(sheet);
  SheetValues result;
  result.keys = sheet.keys();
  result.values.reserve(sheet.cellCount());
  for (const QString &key : sheet.keys()) result.values.insert(key, run.run(key));
  return result;
}
