#pragma once
// The diagram mode of a code block whose "language" is "mermaid": a header (collapse, label, first
// line, view, live editor, copy) above the source, and the diagram once the backend's renderer
// has drawn it. The SVG is cached in the node with the source it belongs to ("mermaid_svg",
// "mermaid_svg_code"); the PNG that the block shows lives only in the view.
#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

#include "app/blocks/code_block.h"
#include "app/blocks/rich_block_services.h"

class ClockTimer;

namespace MermaidKeys {
inline constexpr const char *language = "mermaid";
inline constexpr const char *svg = "mermaid_svg";
inline constexpr const char *svgCode = "mermaid_svg_code";
inline constexpr const char *collapsed = "collapsed";
inline constexpr int debounceMs = 700;
inline constexpr const char *sample = "graph TD\n  A[Start] --> B[Eind]";
inline constexpr const char *liveEditorBase = "https://mermaid.live";
}  // namespace MermaidKeys

bool isMermaidBlock(const Node &node);
QString mermaidSource(const Node &node);
// "mermaid_svg" is there, "mermaid_svg_code" equals the source exactly and the source is not blank.
bool mermaidCacheFresh(const Node &node);
// The drawing's size from its viewBox (or its width/height attributes); none when not positive.
std::optional<QSizeF> mermaidSvgSize(const QString &svg);
// The inline diagram's box in `available` width: the SVG's width within 0 … W − 16, its height by
// proportion, at most 420.
QSizeF mermaidDiagramSize(const QSizeF &svgSize, double available);
// The first line that is not blank, trimmed.
QString mermaidFirstLine(const QString &source);
QString mermaidLiveEditorUrl(const QString &source, const QString &base = QString::fromLatin1(MermaidKeys::liveEditorBase));

// A diagram block with the sample source and an empty paragraph after the block at the selection;
// caret at the start of the diagram's source.
void insertMermaidAfterSelection(EditorState &editorState);

// The code block view with the diagram mode; a plain code block when "language" is not "mermaid".
class MermaidCodeBlockWidget : public CodeBlockComponentWidget {
 public:
  static constexpr qreal headerHeight = 28;

  MermaidCodeBlockWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                         bool showActions, std::shared_ptr<MermaidRenderer> renderer);
  ~MermaidCodeBlockWidget() override;

  void paint(QPainter &painter, const QRectF &dirty) override;
  bool handleTap(const QPointF &local, Qt::KeyboardModifiers modifiers) override;
  std::optional<Qt::CursorShape> cursorShapeAt(const QPointF &local) const override;
  QString toolTipAt(const QPointF &local) const override;

  bool diagramShown() const;
  const QRectF &diagramRect() const { return _diagram; }
  // Why the viewer did not open, shown in the block until the source changes or a drawing arrives.
  enum class Notice { none, noRenderer, renderFailed };
  Notice notice() const;
  QString noticeText() const;
  const QRectF &noticeRect() const { return _noticeRect; }
  const QRectF &viewButtonRect() const { return _view; }
  const std::optional<QString> &lastSentSource() const { return _lastSent; }
  bool pngInFlight() const { return _pngInFlight; }
  // The renderer is drawing the current source (or a picture for the viewer): the header shows a
  // turning ring and "Drawing the diagram…" until the answer comes.
  bool rendering() const;
  const QRectF &renderingRect() const { return _renderingRect; }

  void toggleCollapsed();
  void copySource() const;
  void openLive() const;
  void openViewer();
  // The two rendering steps; run after the first frame and after every change of the node.
  void maybeRender();
  void maybePng();

 protected:
  qreal performLayout(qreal width) override;
  void nodeChanged() override;

 private:
  MermaidCodeBlockWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                         bool showActions, std::shared_ptr<MermaidRenderer> renderer, std::shared_ptr<double> extraTop);
  void debounceFired();
  bool mermaid() const { return isMermaidBlock(*node()); }
  void showNotice(Notice notice, const QString &source);
  // Turns the ring while something is being drawn (a repaint every frame on the clock), and
  // lays the header out again when that starts or ends.
  void followRendering();
  void waitForViewer(int change);
  void paintRendering(QPainter &painter) const;

  std::shared_ptr<MermaidRenderer> _renderer;
  std::shared_ptr<double> _extraTop;
  std::unique_ptr<ClockTimer> _debounce;
  std::unique_ptr<ClockTimer> _turn;
  std::optional<QString> _lastSent;
  // The sources whose SVG and PNG requests have not been answered yet.
  std::optional<QString> _svgAsked;
  std::optional<QString> _pngAsked;
  int _viewerWaits = 0;
  bool _renderingShown = false;
  std::optional<QByteArray> _png;
  std::optional<QString> _pngSource;
  QImage _pngImage;
  bool _pngInFlight = false;
  Notice _notice = Notice::none;
  QString _noticeSource;
  QRectF _header, _chevron, _view, _live, _copy, _diagram, _noticeRect, _renderingRect;
  qreal _clipHeight = -1;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
