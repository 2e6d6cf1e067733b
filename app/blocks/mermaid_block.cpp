/*
 * Draws a code block whose language marks it as a diagram: a header with buttons, the picture, and
 * the source text beneath. After an edit, a debounced request asks the renderer for an SVG, which
 * is stored in the node together with the source it was drawn from. That cached SVG gives the
 * picture's size, and a second request fetches the PNG that is painted. Results are matched to
 * source text, so an answer for earlier text is not shown. The space above the text is a number
 * shared by the widget and its own padding configuration, written during layout before the base
 * class lays out the text.
 */
#include "app/blocks/mermaid_block.h"

#include <QUrl>

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <cmath>

#include "app/blocks/attachment_preview.h"
#include "app/blocks/mermaid_viewer.h"
#include "app/blocks/block_contract.h"
#include "app/blocks/block_palette.h"
#include "app/blocks/rich_block_support.h"
#include "app/convert/svg_rasterizer.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/file_hand_off.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/base_component/node_text.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

bool isMermaidBlock(const Node &node) {
  return jsonString(node.attributes(), CodeBlockKeys::language) == QLatin1String(MermaidKeys::language);
}

// A node without text yields an empty string, which the callers treat like a blank diagram:
// nothing is requested for it.
QString mermaidSource(const Node &node) {
  const std::optional<Delta> delta = blockDelta(node);
  return delta ? delta->toPlainText() : QString();
}

// The cached SVG counts only while the source stored beside it equals the node's text exactly, so
// even an added space makes it stale. A blank source is not fresh, whatever the attributes hold.
bool mermaidCacheFresh(const Node &node) {
  const Attributes &a = node.attributes();
  if (!a.is_object() || !a.contains(MermaidKeys::svg) || !a.at(MermaidKeys::svg).is_string()) return false;
  const QString source = mermaidSource(node);
  const auto code = a.find(MermaidKeys::svgCode);
  return code != a.end() && code->is_string() && fromStd(code->get_ref<const std::string &>()) == source &&
         !source.trimmed().isEmpty();
}

// Answers nothing unless both sides come out finite and above zero, so mermaidDiagramSize can
// divide by the width.
std::optional<QSizeF> mermaidSvgSize(const QString &svg) {
  // Only the opening svg element is read.
  static const QRegularExpression openTag(QStringLiteral("<svg\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
  // The search is limited to the first 200000 characters, which bounds the work on a huge text
  // without an opening tag.
  const QRegularExpressionMatch tag = openTag.match(svg.left(200000));
  if (!tag.hasMatch()) return std::nullopt;
  const QString element = tag.captured(0);
  const auto attribute = [&element](const QString &name) -> QString {
    const QRegularExpression re(QStringLiteral("\\b%1\\s*=\\s*[\"']([^\"']*)[\"']").arg(name));
    const QRegularExpressionMatch m = re.match(element);
    return m.hasMatch() ? m.captured(1) : QString();
  };
  double width = 0, height = 0;
  // Four numbers separated by spaces or commas; the first two may be negative and are not used. "0
  // 0 640 320" gives 640 by 320.
  static const QRegularExpression box(QStringLiteral("^\\s*(-?[\\d.]+)[\\s,]+(-?[\\d.]+)[\\s,]+([\\d.]+)[\\s,]+([\\d.]+)\\s*$"));
  const QRegularExpressionMatch viewBox = box.match(attribute(QStringLiteral("viewBox")));
  if (viewBox.hasMatch()) {
    width = viewBox.captured(3).toDouble();
    height = viewBox.captured(4).toDouble();
  }
  static const QRegularExpression number(QStringLiteral("^\\s*([\\d.]+)"));
  // Each side falls back on its own attribute when the view box gave no positive number. Only the
  // leading number is read: "12.5px" gives 12.5, and a missing attribute gives 0, which the next
  // test rejects.
  if (!(width > 0)) width = number.match(attribute(QStringLiteral("width"))).captured(1).toDouble();
  if (!(height > 0)) height = number.match(attribute(QStringLiteral("height"))).captured(1).toDouble();
  if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
  return QSizeF(width, height);
}

// The 16 px are the 8 px margins left and right of the picture. A diagram is not enlarged: 800 by
// 400 in 616 px becomes 600 by 300. The height stops at 420 without narrowing the width, so 400 by
// 1000 becomes 400 by 420; paint restores the proportions when it fits the image.
QSizeF mermaidDiagramSize(const QSizeF &svgSize, double available) {
  const double width = std::max(0.0, std::min(svgSize.width(), available - 16));
  const double height = std::min(width * svgSize.height() / svgSize.width(), 420.0);
  return QSizeF(width, height);
}

QString mermaidFirstLine(const QString &source) {
  for (const QString &line : source.split(QLatin1Char('\n')))
    if (!line.trimmed().isEmpty()) return line.trimmed();
  return QString();
}

// The whole state, source included, sits as base64 after the "#". A browser keeps that part of an
// address to itself when it requests the page, so the page's own script has to read it.
QString mermaidLiveEditorUrl(const QString &source, const QString &base) {
  const Json state{{"code", toStd(source)}, {"mermaid", {{"theme", "default"}}}};
  return base + QStringLiteral("/edit#base64:") + QString::fromLatin1(QByteArray::fromStdString(jsonText(state)).toBase64());
}

// Does nothing without a selection, or when the selection's start no longer points at a node. The
// sample is followed by an empty paragraph, so there is a place to go on typing below the diagram.
void insertMermaidAfterSelection(EditorState &editorState) {
  const auto &selection = editorState.selection();
  if (!selection || !editorState.getNodeAtPath(selection->start().path())) return;
  Delta delta;
  delta.insert(QString::fromUtf8(MermaidKeys::sample));
  placeBlocksAtSelection(editorState, {codeBlockNode(delta, QString::fromLatin1(MermaidKeys::language)), paragraphNode()},
                         false, InsertCaret{0, {}});
}

namespace detail_mermaid_block {
// Where the header's "Mermaid" label ends, from the chevron's right edge (icon, gap, label).
constexpr qreal labelEnd = 2 + 18 + 6 + 60;
constexpr int turnMs = 1000;
// 1000 ms at 40 ms a frame makes 25 repaints a turn, each 14.4 degrees further on.
constexpr int turnFrameMs = 40;

QFont labelFont(bool semiBold) {
  QFont font;
  font.setPixelSize(12);
  if (semiBold) font.setWeight(QFont::DemiBold);
  return font;
}

// The returned configuration reads the shared number at every padding query. Layout can therefore
// move the text by writing that number, without building a new configuration. The closure holds
// its own share, so the number lives as long as the configuration does.
BlockComponentConfiguration withExtraTop(BlockComponentConfiguration configuration, std::shared_ptr<double> extra) {
  auto base = configuration;
  return configuration.copyWith(BlockComponentConfiguration::Insets([base, extra](const Node &node) {
    QMarginsF padding = base.padding(node);
    padding.setTop(padding.top() + *extra);
    return padding;
  }));
}

// The arguments are taken by value because they must live in the coroutine until the save is
// finished; the hand-off object stays there too. The guarded pointer reads null if the parent was
// deleted before this starts.
QCoro::Task<> saveMermaidSvg(QPointer<QWidget> parent, QString svg) {
  SaveDialogFileHandOff handOff(parent.data());
  co_await downloadAttachmentBytes(handOff, svg.toUtf8(), QStringLiteral("diagram.svg"),
                                   QStringLiteral("image/svg+xml;charset=utf-8"));
}
}  // namespace detail_mermaid_block

// The shared number is made here, ahead of the delegated constructor, because the base class needs
// it inside its configuration before this class's members exist. There the base takes a copy of
// the pointer first, and the member takes over the argument afterwards.
MermaidCodeBlockWidget::MermaidCodeBlockWidget(NodePtr node, BlockViewContext *context,
                                               BlockComponentConfiguration configuration, bool showActions,
                                               std::shared_ptr<MermaidRenderer> renderer)
    : MermaidCodeBlockWidget(std::move(node), context, std::move(configuration), showActions, std::move(renderer),
                             std::make_shared<double>(0)) {}

MermaidCodeBlockWidget::MermaidCodeBlockWidget(NodePtr node, BlockViewContext *context,
                                               BlockComponentConfiguration configuration, bool showActions,
                                               std::shared_ptr<MermaidRenderer> renderer, std::shared_ptr<double> extraTop)
    : CodeBlockComponentWidget(std::move(node), context, detail_mermaid_block::withExtraTop(std::move(configuration), extraTop),
                               showActions),
      _renderer(std::move(renderer)),
      _extraTop(std::move(extraTop)) {
  // The first frame that shows the block runs the two steps once.
  std::weak_ptr<bool> alive = _alive;
  // The frame may come after the widget has gone, so the callback checks the weak pointer before
  // it touches `this`. Without a context there is no frame to wait for, and nodeChanged makes the
  // first attempt.
  if (context) {
    context->runAfterNextFrame([this, alive] {
      if (alive.expired()) return;
      maybeRender();
      maybePng();
    });
  }
}

MermaidCodeBlockWidget::~MermaidCodeBlockWidget() { *_alive = false; }

void MermaidCodeBlockWidget::nodeChanged() {
  CodeBlockComponentWidget::nodeChanged();
  maybeRender();
  maybePng();
  // An edit leaves a drawing of the earlier source to finish unseen.
  followRendering();
}

// True while the viewer waits, or while a request for the present text is out. A request for
// earlier text does not count, so the ring disappears on an edit although that request still runs.
bool MermaidCodeBlockWidget::rendering() const {
  if (!mermaid()) return false;
  if (_viewerWaits > 0) return true;
  const QString source = mermaidSource(*node());
  return _svgAsked == source || _pngAsked == source;
}

// A count rather than a flag, because the viewer can be asked for again while an earlier request
// is still waiting; the ring stays until the last of them reports back.
void MermaidCodeBlockWidget::waitForViewer(int change) {
  _viewerWaits = std::max(0, _viewerWaits + change);
  followRendering();
}

// Brings layout and timer in line with rendering(), and may be called at any time. A new layout is
// asked for on a change alone, since the ring takes room in the header; the frames in between
// merely repaint.
void MermaidCodeBlockWidget::followRendering() {
  const bool now = rendering();
  if (now != _renderingShown) {
    _renderingShown = now;
    markNeedsLayout();
  }
  if (!now) {
    if (_turn) _turn->stop();
    return;
  }
  if (!_turn) {
    BlockViewContext *c = context();
    _turn = c ? c->clockOrSystem().createTimer() : Clock::system().createTimer();
    _turn->setSingleShot(false);
    QObject::connect(_turn.get(), &ClockTimer::timeout, _turn.get(), [this] { markNeedsPaint(); });
  }
  // A running timer is left alone, because starting it again on each call would put off the next
  // frame.
  if (!_turn->isActive()) _turn->start(detail_mermaid_block::turnFrameMs);
}

void MermaidCodeBlockWidget::paintRendering(QPainter &painter) const {
  if (_renderingRect.isEmpty()) return;
  const BlockColors colors = blockColors(context() ? context()->widget : nullptr);
  const Clock &clock = context() ? context()->clockOrSystem() : Clock::system();
  // One turn a second, read from the clock: each frame shows the ring further on.
  const int degrees = int((clock.monotonicMs() % detail_mermaid_block::turnMs) * 360 / detail_mermaid_block::turnMs);
  const QRectF ring(_renderingRect.left() + 1, _renderingRect.center().y() - 7, 14, 14);
  painter.setPen(QPen(colors.primary, 2, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. Starting
  // at 90 minus the turn makes the ring go clockwise from the top: 250 ms into a turn gives 90
  // degrees, so the arc starts at three o'clock. It spans three quarters of a circle.
  painter.drawArc(ring, (90 - degrees) * 16, 270 * 16);
  const QRectF text(ring.right() + 6, _renderingRect.top(), std::max(0.0, _renderingRect.right() - ring.right() - 6),
                    _renderingRect.height());
  painter.setFont(detail_mermaid_block::labelFont(false));
  painter.setPen(colors.onSurfaceVariant);
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(detail_mermaid_block::labelFont(false))
                       .elidedText(blockTexts(*this).mermaidRendering(), Qt::ElideRight, text.width()));
}

// Needs a fresh SVG for the size and a decoded PNG of the same source for the picture. While
// either is missing or belongs to earlier text, the block shows its source without a diagram.
bool MermaidCodeBlockWidget::diagramShown() const {
  if (!mermaid() || !mermaidCacheFresh(*node()) || !_png || _pngImage.isNull()) return false;
  if (_pngSource != mermaidSource(*node())) return false;
  return mermaidSvgSize(jsonString(node()->attributes(), MermaidKeys::svg)).has_value();
}

// Places the header parts, then the diagram or the notice, and adds up the room they take above
// the text. A block that has changed to another language gets its extra room and its cut reset,
// and is laid out as a plain code block.
qreal MermaidCodeBlockWidget::performLayout(qreal width) {
  if (!mermaid()) {
    *_extraTop = 0;
    _clipHeight = -1;
    return CodeBlockComponentWidget::performLayout(width);
  }
  const qreal inner = std::max<qreal>(0, width - 2 * insideHorizontal);
  const bool collapsed = node()->attributes().value(MermaidKeys::collapsed, Json(false)) == Json(true);
  qreal extra = headerHeight + 6;
  const qreal top = outerSpace + insideVertical;
  _header = QRectF(insideHorizontal, top, inner, headerHeight);
  _chevron = QRectF(_header.left(), _header.top(), 26, 26);
  // The buttons are placed from the right edge inwards, each 26 px wide with 2 px between them,
  // hence the steps of 28.
  _copy = QRectF(_header.right() - 26, _header.top(), 26, 26);
  _live = _copy.translated(-28, 0);
  _view = _live.translated(-28, 0);
  _diagram = QRectF();
  _noticeRect = QRectF();
  _renderingRect = QRectF();
  if (rendering()) {
    // Left of the actions, as wide as its words where they fit; never over the label.
    const qreal labelRight = _chevron.right() + detail_mermaid_block::labelEnd;
    // 16 px for the ring, 6 px of gap, the words and 2 px to spare. In a narrow block the label
    // wins: the left edge moves right and the words are elided, and below 16 px the ring is left
    // out as well.
    const qreal wanted = 16 + 6 + QFontMetricsF(detail_mermaid_block::labelFont(false))
                                      .horizontalAdvance(blockTexts(*this).mermaidRendering()) + 2;
    const qreal right = _view.left() - 6;
    const qreal left = std::max(labelRight + 8, right - wanted);
    if (right - left >= 16) _renderingRect = QRectF(left, _header.top(), right - left, _header.height());
  }
  if (diagramShown()) {
    const QSizeF size = mermaidDiagramSize(*mermaidSvgSize(jsonString(node()->attributes(), MermaidKeys::svg)), inner);
    // The area spans the full inner width; the 16 px are the white margins of 8 px above and below
    // the picture.
    _diagram = QRectF(insideHorizontal, top + extra, inner, size.height() + 16);
    extra += _diagram.height() + (collapsed ? 0 : 10);
  } else if (notice() != Notice::none) {
    // Measured at the width left by the 4 px insets that paint uses on both sides, so the lines
    // wrap alike in both places. The 8 px added to the height are the same insets above and below.
    const QRectF text = QFontMetricsF(detail_mermaid_block::labelFont(false))
                            .boundingRect(QRectF(0, 0, std::max<qreal>(1, inner - 8), 1000), Qt::TextWordWrap, noticeText());
    _noticeRect = QRectF(insideHorizontal, top + extra, inner, std::ceil(text.height()) + 8);
    extra += _noticeRect.height() + 6;
  }
  *_extraTop = extra;
  // The base class gets its top padding through the shared number, so that must be stored first;
  // otherwise the text would be placed for the previous layout and could run under the diagram.
  const qreal full = CodeBlockComponentWidget::performLayout(width);
  _clipHeight = -1;
  if (!collapsed) return full;
  // Collapsed: about one line of source without a diagram, none with one.
  const qreal textTop = top + extra;
  const qreal shownText = _diagram.isEmpty() ? 40.5 : 0;
  _clipHeight = textTop + shownText;
  // A short source may need less than the cut allows, and then the block keeps its natural height.
  return std::min(full, _clipHeight + insideVertical + outerSpace);
}

// An expanded block leaves frame and text to the base class. A collapsed one draws its own frame
// and calls the text painting directly, passing over the code block's painting. The header, the
// notice and the diagram go on top in both cases.
void MermaidCodeBlockWidget::paint(QPainter &painter, const QRectF &dirty) {
  if (!mermaid()) {
    CodeBlockComponentWidget::paint(painter, dirty);
    return;
  }
  const BlockColors colors = blockColors(context() ? context()->widget : nullptr);
  painter.save();
  if (_clipHeight >= 0) {
    // The frame is drawn at the shown height; the text below the cut is not drawn.
    const QRectF box = QRectF(0, outerSpace, width(), height() - 2 * outerSpace).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, colors.surfaceContainerHighest);
    painter.setPen(QPen(colors.outlineVariant, 1));
    painter.drawPath(path);
    // Set after the frame is drawn, because the cut lies above the frame's bottom edge and would
    // take it away. The restore below lifts the clip before the header is painted.
    painter.setClipRect(QRectF(0, 0, width(), _clipHeight));
    TextBlockComponentView::paint(painter, dirty);
  } else {
    CodeBlockComponentWidget::paint(painter, dirty);
  }
  painter.restore();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const bool collapsed = node()->attributes().value(MermaidKeys::collapsed, Json(false)) == Json(true);
  const QColor muted = colors.onSurfaceVariant;
  paintBlockIcon(painter, _chevron, collapsed ? QStringLiteral("chevron_right") : QStringLiteral("expand_more"), muted, 20);
  const QRectF icon(_chevron.right() + 2, _header.top() + 4, 18, 18);
  paintBlockIcon(painter, icon, QStringLiteral("account_tree"), colors.primary, 16);
  painter.setFont(detail_mermaid_block::labelFont(true));
  painter.setPen(colors.onSurface);
  const QRectF label(icon.right() + 6, _header.top(), _chevron.right() + detail_mermaid_block::labelEnd - icon.right() - 6,
                     _header.height());
  painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Mermaid"));
  paintRendering(painter);
  const QString first = mermaidFirstLine(mermaidSource(*node()));
  // The first source line of a collapsed block gives way to the ring while that is shown;
  // otherwise it may run up to the view button.
  const qreal lineEnd = _renderingRect.isEmpty() ? _view.left() : _renderingRect.left();
  if (collapsed && !first.isEmpty()) {
    const QRectF line(label.right() + 8, _header.top(), std::max(0.0, lineEnd - label.right() - 12), _header.height());
    painter.setFont(detail_mermaid_block::labelFont(false));
    painter.setPen(muted);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(detail_mermaid_block::labelFont(false)).elidedText(first, Qt::ElideRight, line.width()));
  }
  paintBlockIcon(painter, _view, QStringLiteral("visibility"), muted, 18);
  paintBlockIcon(painter, _live, QStringLiteral("open_in_new"), muted, 18);
  paintBlockIcon(painter, _copy, QStringLiteral("content_copy"), muted, 16);
  if (!_noticeRect.isEmpty()) {
    painter.setFont(detail_mermaid_block::labelFont(false));
    painter.setPen(colors.error);
    painter.drawText(_noticeRect.adjusted(4, 4, -4, -4), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, noticeText());
  }
  if (!_diagram.isEmpty()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(_diagram, 8, 8);
    const QRectF inner = _diagram.adjusted(8, 8, -8, -8);
    // Keeps the image's proportions within the margins. For a 400 by 1000 diagram cut to a height
    // of 420, the image comes out 168 px wide and is centred on the white area.
    const QSizeF fitted = QSizeF(_pngImage.size()).scaled(inner.size(), Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(inner.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted), _pngImage);
  }
  painter.restore();
}

// The buttons lie inside the header, so they are tested before it. Other taps on the header, the
// diagram or the notice are consumed without effect, so they do not reach the text's own handling.
bool MermaidCodeBlockWidget::handleTap(const QPointF &local, Qt::KeyboardModifiers modifiers) {
  if (mermaid()) {
    if (_chevron.contains(local)) {
      toggleCollapsed();
      return true;
    }
    if (_view.contains(local)) {
      openViewer();
      return true;
    }
    if (_live.contains(local)) {
      openLive();
      return true;
    }
    if (_copy.contains(local)) {
      copySource();
      return true;
    }
    if (_header.contains(local) || _diagram.contains(local) || _noticeRect.contains(local)) return true;
  }
  return CodeBlockComponentWidget::handleTap(local, modifiers);
}

std::optional<Qt::CursorShape> MermaidCodeBlockWidget::cursorShapeAt(const QPointF &local) const {
  if (mermaid() && (_chevron.contains(local) || _view.contains(local) || _live.contains(local) || _copy.contains(local)))
    return Qt::PointingHandCursor;
  if (mermaid() && (_header.contains(local) || _diagram.contains(local))) return Qt::ArrowCursor;
  return CodeBlockComponentWidget::cursorShapeAt(local);
}

QString MermaidCodeBlockWidget::toolTipAt(const QPointF &local) const {
  if (!mermaid()) return CodeBlockComponentWidget::toolTipAt(local);
  const AppLocalizations &texts = blockTexts(*this);
  if (_view.contains(local)) return texts.mermaidView();
  // The live editor is an outside site: its name says where the source goes.
  if (_live.contains(local)) return QUrl(QString::fromLatin1(MermaidKeys::liveEditorBase)).host();
  if (_copy.contains(local)) return texts.copyLabel();
  // The words beside the ring may be cut short in a narrow block.
  if (_renderingRect.contains(local)) return texts.mermaidRendering();
  return {};
}

MermaidCodeBlockWidget::Notice MermaidCodeBlockWidget::notice() const {
  // A notice belongs to the source it was about: an edit may fix what went wrong.
  if (_notice == Notice::none || !mermaid() || _noticeSource != mermaidSource(*node())) return Notice::none;
  return _notice;
}

// The space above the text depends on the notice, so a layout is needed rather than a repaint.
// Passing `none` clears an earlier notice.
void MermaidCodeBlockWidget::showNotice(Notice notice, const QString &source) {
  _notice = notice;
  _noticeSource = source;
  markNeedsLayout();
}

QString MermaidCodeBlockWidget::noticeText() const {
  const AppLocalizations &texts = blockTexts(*this);
  switch (notice()) {
    case Notice::noRenderer: return texts.mermaidNoRenderer();
    case Notice::renderFailed: return texts.mermaidRenderFailed();
    case Notice::none: break;
  }
  return {};
}

// The state is kept in the node's attributes, where layout and paint read it; a missing value
// counts as expanded. Without an editor state the tap has no effect.
void MermaidCodeBlockWidget::toggleCollapsed() {
  const bool collapsed = node()->attributes().value(MermaidKeys::collapsed, Json(false)) == Json(true);
  if (EditorState *state = editorState()) updateBlockData(*state, node(), Json{{MermaidKeys::collapsed, !collapsed}});
}

void MermaidCodeBlockWidget::copySource() const {
  if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(mermaidSource(*node()));
}

void MermaidCodeBlockWidget::openLive() const {
  // A failure to open is ignored.
  if (BlockViewContext *c = context()) c->launchUrl(mermaidLiveEditorUrl(mermaidSource(*node())));
}

// Leaves early when there is nothing to draw, when the cached SVG is fresh, or when this very text
// was sent last. The latter keeps a failed source from being sent again at each node change; other
// text that is sent in between makes it eligible once more.
void MermaidCodeBlockWidget::maybeRender() {
  if (!mermaid()) return;
  const QString source = mermaidSource(*node());
  if (source.trimmed().isEmpty() || mermaidCacheFresh(*node()) || _lastSent == source) return;
  if (!_renderer || !_renderer->renderSvg) return;
  if (!_debounce) {
    BlockViewContext *c = context();
    _debounce = c ? c->clockOrSystem().createTimer() : Clock::system().createTimer();
    _debounce->setSingleShot(true);
    QObject::connect(_debounce.get(), &ClockTimer::timeout, _debounce.get(), [this] {
      // Qt does not support exceptions that leave a slot, so they end here.
      try {
        debounceFired();
      } catch (const std::exception &) {
        // The diagram stays hidden; the source is unchanged.
      }
    });
  }
  _debounce->start(MermaidKeys::debounceMs);
}

// The block may have been removed, emptied, changed to another language or given its drawing while
// the timer ran, so the conditions are checked again on the present text.
void MermaidCodeBlockWidget::debounceFired() {
  if (!node()->parent() || !mermaid()) return;
  const QString source = mermaidSource(*node());
  if (source.trimmed().isEmpty()) return;
  if (jsonString(node()->attributes(), MermaidKeys::svgCode) == source && node()->attributes().contains(MermaidKeys::svgCode))
    return;
  // The first value stays after the answer and prevents a repeat; the second is cleared by the
  // answer and drives the ring.
  _lastSent = source;
  _svgAsked = source;
  followRendering();
  // The lambda captures nothing and takes all it needs as parameters: those are copied into the
  // coroutine, whereas captures would die with the lambda object at the end of this method. The
  // widget is held weakly, so waiting does not keep it alive.
  auto task = [](std::weak_ptr<BlockView> weak, std::shared_ptr<MermaidRenderer> renderer, QString source) -> QCoro::Task<> {
    std::optional<QString> svg;
    try {
      svg = co_await renderer->renderSvg(source);
    } catch (const std::exception &) {
      svg.reset();
    }
    const auto view = std::static_pointer_cast<MermaidCodeBlockWidget>(weak.lock());
    if (!view) co_return;
    // A later edit may have sent newer text meanwhile. If A answers while B is awaited, B's mark
    // must stay, or its ring would stop too soon.
    if (view->_svgAsked == source) view->_svgAsked.reset();
    view->followRendering();
    // Dropped when the block has gone, the answer is empty, or the source changed meanwhile.
    if (!svg || !view->node()->parent() || mermaidSource(*view->node()) != source || !view->editorState()) co_return;
    // The drawing and its source are written in one update, so the cache does not pair a new SVG
    // with old text. Once it is fresh, a node change lets maybePng fetch the picture.
    updateBlockData(*view->editorState(), view->node(),
                    Json{{MermaidKeys::svg, toStd(*svg)}, {MermaidKeys::svgCode, toStd(source)}});
  };
  runDetached(task(weak_from_this(), _renderer, source), lcRichBlocks(), QStringLiteral("Diagram tekenen"));
}

// Allows one PNG request at a time. A source that was answered, even with a failure, is not
// requested again until another source has been answered.
void MermaidCodeBlockWidget::maybePng() {
  if (!mermaid() || !mermaidCacheFresh(*node()) || _pngInFlight) return;
  const QString source = mermaidSource(*node());
  if (_pngSource && *_pngSource == source) return;
  if (!_renderer || !_renderer->renderPng) return;
  _pngInFlight = true;
  _pngAsked = source;
  followRendering();
  std::weak_ptr<BlockView> weak = weak_from_this();
  auto renderer = _renderer;
  auto task = [](std::weak_ptr<BlockView> weak, std::shared_ptr<MermaidRenderer> renderer, QString source) -> QCoro::Task<> {
    std::optional<QByteArray> png;
    try {
      png = co_await renderer->renderPng(source);
    } catch (const std::exception &) {
      png.reset();
    }
    const auto view = std::static_pointer_cast<MermaidCodeBlockWidget>(weak.lock());
    if (!view) co_return;
    view->_pngInFlight = false;
    view->_pngAsked.reset();
    view->_png = png;
    // Recorded for a failed answer too; without it the call to maybePng below would request the
    // same source again and again.
    view->_pngSource = source;
    view->_pngImage = png ? QImage::fromData(*png) : QImage();
    view->markNeedsLayout();
    // Edits made during the request were turned away by the in-flight flag, so this picks up the
    // latest source. If A was answered and the text is now B, B is requested here; if it is still
    // A, the call returns at once.
    view->maybePng();
    view->followRendering();
  };
  runDetached(task(weak, renderer, source), lcRichBlocks(), QStringLiteral("Diagram als PNG"));
}

// Asks the renderer directly, without the debounce and without looking at the last text sent, so a
// tap can retry a source that failed before. The source is read once at the start, and the viewer
// shows that text's drawing even if the block is edited meanwhile.
void MermaidCodeBlockWidget::openViewer() {
  if (!mermaid()) return;
  std::weak_ptr<BlockView> weak = weak_from_this();
  auto task = [](std::weak_ptr<BlockView> weak, std::shared_ptr<MermaidRenderer> renderer) -> QCoro::Task<> {
    auto view = std::static_pointer_cast<MermaidCodeBlockWidget>(weak.lock());
    if (!view) co_return;
    const QString source = mermaidSource(*view->node());
    std::optional<QString> svg;
    if (mermaidCacheFresh(*view->node())) {
      svg = jsonString(view->node()->attributes(), MermaidKeys::svg);
    } else if (renderer && renderer->renderSvg) {
      view->waitForViewer(+1);
      // The strong pointer is let go before the wait so that a closed block can be destroyed, and
      // is taken again afterwards. If the block has gone, its count of waits went with it;
      // otherwise the count is lowered before any other exit.
      view.reset();
      try {
        svg = co_await renderer->renderSvg(source);
      } catch (const std::exception &) {
        svg.reset();
      }
      view = std::static_pointer_cast<MermaidCodeBlockWidget>(weak.lock());
      if (!view) co_return;
      view->waitForViewer(-1);
      if (!svg) {
        view->showNotice(Notice::renderFailed, source);
        co_return;
      }
      // The document takes the drawing only if the text is unchanged; after an edit it is still
      // shown in the viewer but not stored.
      if (mermaidSource(*view->node()) == source && view->editorState())
        updateBlockData(*view->editorState(), view->node(),
                        Json{{MermaidKeys::svg, toStd(*svg)}, {MermaidKeys::svgCode, toStd(source)}});
    } else {
      view->showNotice(Notice::noRenderer, source);
      co_return;
    }
    if (!svg) co_return;
    view->showNotice(Notice::none, source);
    std::optional<QByteArray> png;
    if (renderer && renderer->renderPng) {
      view->waitForViewer(+1);
      view.reset();
      try {
        png = co_await renderer->renderPng(source);
      } catch (const std::exception &) {
        png.reset();
      }
      view = std::static_pointer_cast<MermaidCodeBlockWidget>(weak.lock());
      if (!view) co_return;
      view->waitForViewer(-1);
    }
    QImage image = png ? QImage::fromData(*png) : QImage();
    // Without a usable PNG the SVG itself is rasterized at a scale of 2. If that fails too, the
    // viewer receives a null image.
    if (image.isNull()) image = rasterizeSvgImage(svg->toUtf8(), 2.0).value_or(QImage());
    const QString text = *svg;
    QWidget *parent = blockDialogParent(*view);
    // The viewer can outlast this coroutine, so the closure owns a copy of the SVG text and a
    // guarded pointer to the parent. What is saved is the SVG, not the image on screen.
    auto download = [text, parent = QPointer<QWidget>(parent)] {
      runDetached(detail_mermaid_block::saveMermaidSvg(parent, text), lcRichBlocks(), QStringLiteral("Diagram bewaren"));
    };
    const QString first = mermaidFirstLine(source);
    openMermaidViewer(parent, image, blockTexts(*view), first.isEmpty() ? QStringLiteral("Mermaid") : first,
                      std::move(download));
  };
  runDetached(task(weak, _renderer), lcRichBlocks(), QStringLiteral("Diagram bekijken"));
}
