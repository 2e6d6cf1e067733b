#pragma once
// The heading outline at the right edge of the note editor: one short tick per heading at rest
// (wider for higher levels), a panel listing the headings by name while the pointer is over it;
// a click scrolls the editor to that heading, unfolding what hides it first.
#include <QPointer>
#include <QWidget>

#include "engine/core/document/node.h"

class EditorScrollController;
class EditorState;

// Unfolds the folded callouts around the heading and the folded blocks that hide it (one
// transaction), then puts the caret at the heading's start and brings it near the top.
void scrollToHeading(EditorState &state, const NodePtr &heading, EditorScrollController *scroll,
                     std::function<void(std::function<void()>)> afterFrame);

// The width of a heading's tick: 20 − 4 × (level − 1) − 3 × depth, between 6 and 20.
double outlineTickWidth(int level, int depth);

class HeadingOutline : public QWidget {
  Q_OBJECT
 public:
  HeadingOutline(EditorState &state, EditorScrollController *scroll,
                 std::function<void(std::function<void()>)> afterFrame, QWidget *parent = nullptr);

  bool expanded() const { return _expanded; }
  const QList<NodePtr> &headings() const { return _headings; }
  // Places the outline against the right edge of its parent, centred vertically.
  void place();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

 private:
  void reload();
  QSize wantedSize() const;
  int entryHeight() const;

  EditorState &_state;
  EditorScrollController *_scroll;
  std::function<void(std::function<void()>)> _afterFrame;
  QList<NodePtr> _headings;
  bool _expanded = false;
};
