#pragma once
// The math block ("math"): one LaTeX formula, typeset and centred in a tinted box across the
// note. Tapping it opens the formula dialog with its live preview; the formula lives only in the
// node's "formula".
#include <QColor>
#include <QSizeF>
#include <QString>

#include "app/blocks/block_contract.h"
#include "app/blocks/rich_block_services.h"
#include "app/math/math_typesetter.h"
#include "engine/editor/block_component/base_component/block_component_builder.h"

namespace MathKeys {
inline constexpr const char *type = "math";
inline constexpr const char *formula = "formula";
}  // namespace MathKeys

// A math block with the formula (empty by default).
NodePtr mathNode(const QString &formula = QString());
QString mathFormulaOf(const Node &node);

// A formula as the block and the preview show it: the typeset formula, "No formula" for a blank
// one, or "Invalid formula" when it cannot be typeset.
class MathFormulaView {
 public:
  enum class State { empty, typeset, invalid };
  static constexpr double fontSize = 18;

  void setFormula(const QString &formula);
  State state() const { return _state; }
  // The natural size of what is shown (texts measured in italics at 14 px).
  QSizeF size() const;
  // Paints centred in `box`; a formula wider than the box starts at its left edge, moved left by
  // `scroll`, and is clipped.
  void paint(QPainter &painter, const QRectF &box, const QColor &ink, const QColor &muted, const QColor &error,
             const QString &noFormulaText, const QString &invalidText, double scroll = 0) const;
  const MathTypesetResult &result() const { return _result; }

 private:
  QString _formula;
  bool _set = false;
  State _state = State::empty;
  MathTypesetResult _result;
};

// The trimmed text of a saved dialog.
QString mathDialogResult(const QString &fieldText);

// The formula dialog over `parent`; when saved, the math block with the formula and an empty
// paragraph after the block that had the caret (never in place of an empty paragraph), caret in
// the paragraph. A cancelled dialog changes nothing.
void insertMathAfterSelection(EditorState &editorState, const RichBlockServices &services, QWidget *parent);

class MathBlockComponentBuilder : public BlockComponentBuilder {
 public:
  explicit MathBlockComponentBuilder(RichBlockServices services = {});
  RichBlockServices services;
  BlockViewPtr build(const BlockComponentContext &context) override;
};

class MathBlockWidget : public BlockView, public TextlessBlockSelectable {
 public:
  static constexpr qreal margin = 4;
  static constexpr qreal inset = 14;

  MathBlockWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                  RichBlockServices services);
  void paint(QPainter &painter, const QRectF &dirty) override;
  SelectableMixin *selectable() override { return this; }
  bool handleTap(const QPointF &local, Qt::KeyboardModifiers modifiers) override;
  std::optional<Qt::CursorShape> cursorShapeAt(const QPointF &local) const override;
  // A formula wider than the box scrolls sideways by dragging.
  bool dragStart(const QPointF &local) override;
  void dragUpdate(const QPointF &local) override;
  void dragEnd(const QPointF &local) override;
  double scroll() const { return _scroll; }
  const MathFormulaView &formulaView() const { return _view; }
  // Opens the dialog and writes its answer back (one transaction) while the block is still shown.
  void edit();

 protected:
  qreal performLayout(qreal width) override;
  const BlockView &selectableView() const override { return *this; }
  std::optional<QRectF> containerBox() const override;

 private:
  BlockComponentConfiguration _configuration;
  RichBlockServices _services;
  MathFormulaView _view;
  QRectF _box;
  double _scroll = 0;
  std::optional<double> _dragFrom;
  double _dragScroll = 0;
  bool _dragMoved = false;
  double maxScroll() const;
};

// Opens the formula dialog (the services' hook, else the real one).
void showMathEditor(const RichBlockServices &services, QWidget *parent, const QString &formula,
                    std::function<void(std::optional<QString>)> done);
