#pragma once
// The table of contents ("toc"): the headings of its note, indented by level and nesting, kept
// current while the note is edited; an entry puts the caret at its heading. It can be collapsed
// to its title line. It takes no part in selection.
#include <QMetaObject>
#include <functional>

#include "app/blocks/block_contract.h"
#include "engine/editor/block_component/base_component/block_component_builder.h"

namespace TocKeys {
inline constexpr const char *type = "toc";
inline constexpr const char *collapsed = "collapsed";
}  // namespace TocKeys

NodePtr tocNode();
// A table of contents and an empty paragraph, in place of an empty paragraph or after the block
// at the selection; caret in that paragraph.
void insertTocAfterSelection(EditorState &editorState);

// Every "heading" of the document at any depth, each block before its children.
QList<NodePtr> documentHeadings(const EditorState &editorState);

struct TocEntry {
  NodePtr heading;
  int level = 1;
  // (level - 1) * 14 + depth * 10, depth = path length - 1 clamped to 0..6.
  qreal indent = 0;
  // The trimmed plain text, "—" when empty.
  QString text;
  bool semiBold = false;
};
QList<TocEntry> tocEntries(const EditorState &editorState);
// "Table of contents", with " (N)" while collapsed and N > 0.
QString tocHeaderTitle(const QString &title, bool collapsed, int count);

// Unfolds the collapsed callouts and folded list items around the heading (one transaction),
// then puts the caret at its start.
void jumpToHeading(EditorState &editorState, const NodePtr &heading);

struct TocTexts {
  std::function<QString()> title = [] { return QStringLiteral("Table of contents"); };
  std::function<QString()> empty = [] { return QStringLiteral("No headings yet"); };
};

// What a tap on an entry does with its heading; the editor page gives its own navigation, which
// also unfolds folded sections and scrolls the heading into view.
using TocJump = std::function<void(EditorState &editorState, const NodePtr &heading)>;

class TocBlockComponentBuilder : public BlockComponentBuilder {
 public:
  explicit TocBlockComponentBuilder(TocTexts texts = {});
  TocTexts texts;
  // Empty: `jumpToHeading`.
  TocJump jump;
  BlockViewPtr build(const BlockComponentContext &context) override;
};

class TocBlockWidget : public BlockView {
 public:
  static constexpr qreal headerHeight = 32;
  static constexpr qreal entryFont = 14;

  TocBlockWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration, TocTexts texts,
                 TocJump jump = {});
  ~TocBlockWidget() override;

  void paint(QPainter &painter, const QRectF &dirty) override;
  bool handleTap(const QPointF &local, Qt::KeyboardModifiers modifiers) override;
  std::optional<Qt::CursorShape> cursorShapeAt(const QPointF &local) const override;
  void toggleCollapsed();
  // The entries as last laid out, with their rectangles.
  const QList<std::pair<TocEntry, QRectF>> &entryRects() const { return _entries; }
  QString headerText() const;

 protected:
  qreal performLayout(qreal width) override;

 private:
  BlockComponentConfiguration _configuration;
  TocTexts _texts;
  TocJump _jump;
  QMetaObject::Connection _subscription;
  QRectF _box, _header;
  QList<std::pair<TocEntry, QRectF>> _entries;
  int _count = 0;
};
