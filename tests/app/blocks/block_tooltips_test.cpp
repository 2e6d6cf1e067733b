/*
 * Sweeps synthetic mouse moves over three blocks of one page and checks which tooltips the
 * editor's viewport offers. The sweep gathers the distinct texts in a set, and the test asks that
 * the expected ones are among them, so extra tooltips do no harm.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QSet>

#include "tests/app/blocks/app_block_editor.h"

namespace {

// The tooltips the editor offers while the pointer sweeps across the top rows of a block.
QSet<QString> tipsAcross(AppBlockEditor &e, const Path &path, double rows) {
  QSet<QString> tips;
  BlockView *view = e.viewOf(path);
  // A path without a view gives an empty set, so the expectations below fail with a message and
  // the sweep touches no null view.
  if (!view) return tips;
  for (double y = 2; y < rows; y += 4)
    for (double x = 0; x < view->width(); x += 3) {
      // The result is in viewport coordinates, because the event is sent to the viewport; the
      // screen position comes from mapping it once more.
      const QPointF at = view->mapToGlobal(QPointF(x, y));
      QMouseEvent move(QEvent::MouseMove, at, e.editor->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                       Qt::NoModifier);
      QApplication::sendEvent(e.editor->viewport(), &move);
      // sendEvent has delivered the move before it returns, so this tooltip belongs to the point
      // just visited.
      const QString tip = e.editor->viewport()->toolTip();
      if (!tip.isEmpty()) tips.insert(tip);
    }
  return tips;
}

}  // namespace

// The buttons painted inside a block name what they do; the diagram's live-editor button names
// the outside site that receives the source.
TEST(BlockTooltips, PaintedButtonsOfBlocksHaveTooltips) {
  AppBlockEditor e(pageWith(Json::parse(R"([
    {"type":"callout","data":{"collapsed":false},"children":[{"type":"paragraph","data":{"delta":[{"insert":"Note"}]}}]},
    {"type":"code","data":{"language":"mermaid","delta":[{"insert":"graph TD; A-->B"}]}},
    {"type":"board","data":{"view":"list","collapsed":false,"name":"Sprint","stages":[{"id":"s1","name":"Todo"}],"items":[]}},
    {"type":"paragraph","data":{"delta":[]}}
  ])")));
  const struct {
    const char *name;
    Path path;
    QSet<QString> tips;
  } cases[] = {
      {"callout", {0}, {QStringLiteral("Collapse"), QStringLiteral("Emoji"), QStringLiteral("Background colour")}},
      {"diagram", {1}, {QStringLiteral("View diagram"), QStringLiteral("mermaid.live"), QStringLiteral("Copy")}},
      {"board", {2}, {QStringLiteral("Inklappen"), QStringLiteral("Meer")}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QSet<QString> seen = tipsAcross(e, c.path, 40);
    for (const QString &tip : c.tips) EXPECT_TRUE(seen.contains(tip)) << tip.toStdString() << " among " << QStringList(seen.values()).join(QStringLiteral(", ")).toStdString();
  }
}
