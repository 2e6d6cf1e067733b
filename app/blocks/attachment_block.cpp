/*
 * Shows an attachment as a card, a loading ring, a picture or a preview of its text, SVG or PDF
 * content. Layout chooses among the four from the MIME type, the size, the preview setting and the
 * progress of the load, and it is also what starts the load; arriving bytes are decoded once and
 * ask for a new layout. Painting, taps, cursors, tooltips and drags then rely on the state and
 * rectangles of the last layout. The slow work runs in coroutines that hold the view weakly, so a
 * block that is gone by then is not called back. Width and alignment are written to the node
 * through updateBlockData.
 */
#include "app/blocks/attachment_block.h"

#include <QTextLayout>

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app/blocks/attachment_viewer.h"
#include "app/blocks/block_palette.h"
#include "app/convert/svg_rasterizer.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/file_hand_off.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/rich_text/tessel_rich_text.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/detached_task.h"
#include "engine/render/selection/selection_area_painter.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace detail_attachment_block {
constexpr qreal cardHeight = 56;
constexpr qreal noteHeight = 16;
constexpr qreal barHeight = 32;
constexpr qreal gap = 6;
constexpr qreal loadingHeight = 120;
constexpr qreal margin = 4;
// Comes to 18.125 px at the drawn size. The body's height, the painted lines and the scroll range
// are all counted in this unit, so they must keep sharing it.
constexpr qreal textLineHeight = 12.5 * 1.45;

// The text preview is 12.5 px: fonts come in whole pixels, so it is set at twice the size and
// drawn at half scale.
constexpr double textScale = 0.5;
QFont monoPreviewFont() {
  QFont font(QStringLiteral("JetBrains Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(25);
  // No ligatures or contextual alternates: this toolkit version cannot switch single features,
  // but without shaping Latin text takes every character's own glyph.
  font.setStyleStrategy(QFont::PreferNoShaping);
  return font;
}
QFont sized(int pixels, bool semiBold = false) {
  QFont font;
  font.setPixelSize(pixels);
  if (semiBold) font.setWeight(QFont::DemiBold);
  return font;
}

// The parameters are taken by value because the coroutine runs on after its caller has returned.
// The view is locked only after the address has been resolved, so waiting does not keep a removed
// block alive. A missing resolver, an exception, an empty address and an invalid one all end in
// the same message.
QCoro::Task<> openAttachment(std::weak_ptr<BlockView> weak, RichBlockServices services, QString storagePath) {
  const auto failed = [&weak, &services] {
    if (const auto view = weak.lock(); view && services.showMessage)
      services.showMessage(blockTexts(*view).attOpenFailed());
  };
  std::optional<QString> url;
  try {
    if (services.resolveUrl) url = co_await services.resolveUrl(storagePath);
  } catch (const std::exception &) {
    url.reset();
  }
  const auto view = weak.lock();
  if (!view) co_return;
  if (!url || url->isEmpty() || !QUrl(*url).isValid()) {
    failed();
    co_return;
  }
  // A launcher that declines says nothing.
  if (BlockViewContext *context = view->context()) context->launchUrl(*url);
}

// Falls back to opening the attachment in two cases: there is no byte loader, or the loader
// answers without bytes. An exception while loading or saving becomes a message, provided the view
// still exists and the services can show one.
QCoro::Task<> downloadAttachment(std::weak_ptr<BlockView> weak, RichBlockServices services, AttachmentInfo info) {
  if (!services.loadBytes) {
    co_await openAttachment(weak, services, info.storagePath);
    co_return;
  }
  try {
    const std::optional<QByteArray> bytes = co_await services.loadBytes(info.storagePath);
    if (!bytes) {
      co_await openAttachment(weak, services, info.storagePath);
      co_return;
    }
    const QString name = info.fileName.isEmpty() ? QStringLiteral("afbeelding") : info.fileName;
    const QString mime = info.mime.isEmpty() ? QStringLiteral("application/octet-stream") : info.mime;
    if (services.saveBytes) {
      co_await services.saveBytes(*bytes, name, mime);
    } else {
      // Only the save dialog needs the view, for its parent; the saveBytes route works without it.
      // The strong pointer is held across the co_await, so the view stays alive until the hand-off
      // is finished.
      const auto view = weak.lock();
      if (!view) co_return;
      SaveDialogFileHandOff handOff(blockDialogParent(*view));
      co_await downloadAttachmentBytes(handOff, *bytes, name, mime);
    }
  } catch (const std::exception &) {
    if (const auto view = weak.lock(); view && services.showMessage)
      services.showMessage(blockTexts(*view).attDownloadFailed());
  }
}

// Needs a non-empty loadBytes, which ensureBytes checks first. An exception is reported as absent
// bytes, so the callback has a single kind of failure to handle, and it runs only if the view
// still exists.
QCoro::Task<> loadAttachmentBytes(std::weak_ptr<BlockView> weak, RichBlockServices services, QString storagePath,
                                  std::function<void(BlockView &, std::optional<QByteArray>)> arrived) {
  std::optional<QByteArray> bytes;
  try {
    bytes = co_await services.loadBytes(storagePath);
  } catch (const std::exception &) {
    bytes.reset();
  }
  if (const auto view = weak.lock()) arrived(*view, std::move(bytes));
}

QCoro::Task<> renderAttachmentPdf(std::weak_ptr<BlockView> weak, QByteArray bytes, int pageWidth,
                                  std::function<void(BlockView &, QList<QImage>)> arrived) {
  QList<QImage> pages = co_await renderPdfPreviewPages(std::move(bytes), pageWidth);
  if (const auto view = weak.lock()) arrived(*view, std::move(pages));
}
}  // namespace detail_attachment_block

AttachmentInfo AttachmentInfo::of(const Node &node) {
  AttachmentInfo info;
  const Attributes &a = node.attributes();
  info.storagePath = jsonString(a, AttachmentKeys::storagePath);
  info.mime = jsonString(a, AttachmentKeys::mime);
  info.fileName = jsonString(a, AttachmentKeys::fileName);
  if (a.is_object()) {
    // Converting a double outside the range of qint64 is undefined, so the size is clamped first:
    // 1e30 becomes 9.0e18, just under the type's limit of about 9.22e18. NaN and infinity become
    // 0.
    if (const auto it = a.find(AttachmentKeys::sizeBytes); it != a.end() && it->is_number()) {
      const double size = it->get<double>();
      info.sizeBytes = std::isfinite(size) ? qint64(std::clamp(size, -9.0e18, 9.0e18)) : 0;
    }
    if (const auto it = a.find(AttachmentKeys::width); it != a.end() && it->is_number()) {
      const double width = it->get<double>();
      // A width that is not finite is left unset, so the picture gets its default size and no NaN
      // reaches the clamp in attachmentPictureWidth.
      if (std::isfinite(width)) info.width = width;
    }
  }
  return info;
}

// A width being dragged wins over the stored one, and with neither the result is empty. With 600
// available, a stored 700 gives 600 and a drag to 50 gives 80. The early return for narrow space
// is also needed because std::clamp requires its lower bound not to exceed its upper one.
std::optional<double> attachmentPictureWidth(std::optional<double> dragged, std::optional<double> stored,
                                             double available) {
  const std::optional<double> width = dragged ? dragged : stored;
  if (!width) return std::nullopt;
  // Narrower than the minimum: the picture takes what there is rather than overflowing.
  if (available < 80) return std::max(0.0, available);
  return std::clamp(*width, 80.0, available);
}

// An explicit width keeps the proportions but ignores the height limit and may enlarge the
// picture. Without one the picture only shrinks, to fit 520 by 360: 1040 x 520 with 800 available
// has the scales 1, 0.5 and 0.69, so it becomes 520 x 260. An empty natural size returns early,
// which avoids dividing by zero.
QSizeF attachmentPictureSize(const QSize &natural, std::optional<double> width, double available) {
  if (natural.width() <= 0 || natural.height() <= 0) return QSizeF();
  const double ratio = double(natural.height()) / natural.width();
  if (width) return QSizeF(*width, *width * ratio);
  const double widest = std::clamp(available, 0.0, 520.0);
  const double scale = std::min({1.0, widest / natural.width(), 360.0 / natural.height()});
  return QSizeF(natural.width() * scale, natural.height() * scale);
}

AttachmentBlockComponentBuilder::AttachmentBlockComponentBuilder(RichBlockServices services)
    : services(std::move(services)) {
  // Nodes with children do not pass validation: the widget has no place to lay them out.
  validate = [](const Node &node) { return !node.hasChildren(); };
}

BlockViewPtr AttachmentBlockComponentBuilder::build(const BlockComponentContext &context) {
  return std::make_shared<AttachmentBlockWidget>(context.node, context.viewContext, configuration, services);
}

AttachmentBlockWidget::AttachmentBlockWidget(NodePtr node, BlockViewContext *context,
                                             BlockComponentConfiguration configuration, RichBlockServices services)
    : BlockView(std::move(node), context), _configuration(std::move(configuration)), _services(std::move(services)) {}

bool AttachmentBlockWidget::tooLargeNote() const {
  const AttachmentInfo info = AttachmentInfo::of(*node());
  return attachmentTooLargeForPreview(info.mime, info.sizeBytes);
}

// Starts at most one load at a time and none after a successful one. The state is set before the
// task is created, because a task can run at once and even finish within this call; setting it
// afterwards would overwrite the result of bytesArrived.
void AttachmentBlockWidget::ensureBytes() {
  if (!_services.loadBytes || _load == Load::loading || _load == Load::done) return;
  _load = Load::loading;
  detail_attachment_block::loadAttachmentBytes(
      weak_from_this(), _services, AttachmentInfo::of(*node()).storagePath,
      [](BlockView &view, std::optional<QByteArray> bytes) {
        static_cast<AttachmentBlockWidget &>(view).bytesArrived(std::move(bytes));
      });
}

void AttachmentBlockWidget::bytesArrived(std::optional<QByteArray> bytes) {
  if (!bytes) {
    // Forgotten: the next build tries again.
    _load = Load::failed;
    markNeedsLayout();
    return;
  }
  _load = Load::done;
  _bytes = *bytes;
  const AttachmentInfo info = AttachmentInfo::of(*node());
  if (attachmentIsPicture(info.mime)) {
    QBuffer buffer(&_bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file, so the size of _image, from which layout takes
    // the proportions, is that of the turned picture. Data that cannot be decoded leaves the image
    // null, and layout then shows the card.
    reader.setAutoTransform(true);
    _image = reader.read();
  } else {
    switch (attachmentPreviewKind(info.mime)) {
      case AttachmentPreviewKind::svg: _svg = rasterizeSvgImage(_bytes).value_or(QImage()); break;
      case AttachmentPreviewKind::text:
        _text = attachmentPreviewText(_bytes);
        // Drops the cached line breaks of the previous text. previewTextLines raises its width to
        // at least 1, so -1 can never match.
        _textLinesWidth = -1;
        break;
      default: break;
    }
  }
  markNeedsLayout();
}

// Sets _available, _shown and the rectangles of the chosen state; the other states keep stale
// rectangles, which is why the code that reads them looks at _shown first. The returned height
// includes the block's padding and a margin of 4 above and below.
qreal AttachmentBlockWidget::performLayout(qreal width) {
  using namespace detail_attachment_block;
  const QMarginsF padding = _configuration.padding(*node());
  _available = std::max<qreal>(0, width - padding.left() - padding.right());
  const QRectF area(padding.left(), padding.top() + margin, _available, 0);
  const AttachmentInfo info = AttachmentInfo::of(*node());
  qreal height = 0;
  const bool picture = attachmentIsPicture(info.mime);
  const AttachmentPreviewMode mode =
      _services.attachmentPreview ? _services.attachmentPreview() : AttachmentPreviewMode::wideOnly;
  // A picture skips the preview rules, so neither its size nor the preview mode keeps it from
  // being shown. For other types the window's width takes part in the choice, because the default
  // mode is wideOnly.
  const bool preview = !picture && attachmentCanPreview(info.mime, info.sizeBytes, bool(_services.loadBytes), mode,
                                                        blockWindowWidth(*this, _services));
  // Bytes are fetched only when they will be shown, so an attachment that stays a card costs no
  // download. A load can complete inside ensureBytes, so the branches below must read _load after
  // this call.
  if ((picture || preview) && _services.loadBytes) {
    if (_load == Load::failed) _load = Load::idle;
    ensureBytes();
  }
  if (!(picture || preview) || !_services.loadBytes || _load == Load::failed ||
      (_load == Load::done && picture && _image.isNull())) {
    _shown = Shown::card;
    height = layoutCard(area);
  } else if (_load != Load::done) {
    _shown = Shown::loading;
    _content = QRectF(area.left(), area.top(), _available, loadingHeight);
    height = loadingHeight;
  } else if (picture) {
    _shown = Shown::picture;
    // With bytesOnly both the stored and the dragged width are ignored, and the picture gets its
    // default size.
    const std::optional<double> shownWidth =
        _services.bytesOnly ? std::nullopt : attachmentPictureWidth(_dragWidth, info.width, _available);
    const QSizeF size = attachmentPictureSize(_image.size(), shownWidth, _available);
    const double left = area.left() + blockAlignedLeft(blockAlignOf(*node()), _available, size.width());
    _picture = QRectF(QPointF(left, area.top()), size);
    _content = QRectF(area.left(), area.top(), _available, size.height());
    // The controls are placed around the final rectangle, so this has to follow the alignment and
    // the size.
    _controls.layout(_picture);
    height = size.height();
  } else {
    _shown = Shown::preview;
    height = layoutPreview(area);
  }
  return padding.top() + margin + height + margin + padding.bottom();
}

// The card is 56 high, or 72 with the note about size, and at most 520 wide. The icon is centred
// on the 56 part, so the note does not move it. _cardOpen only places the icon and limits the text
// beside it; a tap anywhere on the card opens the attachment.
qreal AttachmentBlockWidget::layoutCard(const QRectF &area) {
  using namespace detail_attachment_block;
  const qreal height = cardHeight + (tooLargeNote() ? noteHeight : 0);
  _content = QRectF(area.left(), area.top(), std::min<qreal>(_available, 520), height);
  _cardOpen = QRectF(_content.right() - 40, _content.top() + (cardHeight - 32) / 2, 32, 32);
  return height;
}

// Returns each shown line as a start and a length within _text: "ab", an empty line and "cd" give
// (0,2), (3,0) and (4,2). The result is cached for one width, so callers should pass the same
// width or the text is wrapped again on each call. The reference is valid until a call with
// another width.
const QList<std::pair<int, int>> &AttachmentBlockWidget::previewTextLines(double width) const {
  // Long lines wrap at the box's width, as a paragraph of text does.
  width = std::max(1.0, width);
  if (_textLinesWidth == width) return _textLines;
  _textLines.clear();
  _textLinesWidth = width;
  const QFont font = detail_attachment_block::monoPreviewFont();
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  int start = 0;
  // Equality is included so that an empty text still gives one line, and a text ending in a line
  // break gets its last empty line.
  while (start <= _text.size()) {
    int end = int(_text.indexOf(QLatin1Char('\n'), start));
    if (end < 0) end = int(_text.size());
    const QString line = _text.mid(start, end - start);
    if (line.isEmpty()) {
      _textLines.append({start, 0});
    } else {
      QTextLayout layout(line, font);
      layout.setTextOption(option);
      layout.beginLayout();
      for (QTextLine shown = layout.createLine(); shown.isValid(); shown = layout.createLine()) {
        // Wrapping is measured in the double-size font, so the width is doubled too: a box of 300
        // wraps at 600.
        shown.setLineWidth(width / detail_attachment_block::textScale);
        // Each paragraph has a layout of its own that counts from 0, hence the addition of the
        // paragraph's start.
        _textLines.append({start + shown.textStart(), shown.textLength()});
      }
      layout.endLayout();
    }
    start = end + 1;
  }
  return _textLines;
}

// Text takes the height of its lines plus 8 above and below, up to 320: 3 lines give 70.375, and
// from 17 lines on the box scrolls. SVG and PDF get fixed heights, so the arrival of PDF pages
// does not shift the blocks below.
double AttachmentBlockWidget::previewBodyHeight() const {
  switch (attachmentPreviewKind(AttachmentInfo::of(*node()).mime)) {
    case AttachmentPreviewKind::svg: return 320;
    case AttachmentPreviewKind::text: {
      // The same width as in painting and scrolling, where the body is _available wide, so all
      // three share one cached wrapping.
      const double lines = double(previewTextLines(_available - 20).size());
      return std::min(320.0, lines * detail_attachment_block::textLineHeight + 16);
    }
    default: return 600;
  }
}

qreal AttachmentBlockWidget::layoutPreview(const QRectF &area) {
  using namespace detail_attachment_block;
  _bar = QRectF(area.left(), area.top(), _available, barHeight);
  // The buttons are placed from right to left. Without a menu callback this rectangle has no
  // width: download moves to the right edge, nothing is painted here and no point can hit it.
  _barMenu = _services.openBlockMenu ? QRectF(_bar.right() - 32, _bar.top(), 32, 32) : QRectF(_bar.right(), _bar.top(), 0, 32);
  _barDownload = QRectF(_barMenu.left() - 32, _bar.top(), 32, 32);
  _barOpen = QRectF(_barDownload.left() - 32, _bar.top(), 32, 32);
  _body = QRectF(area.left(), _bar.bottom() + gap, _available, previewBodyHeight());
  _content = QRectF(area.left(), area.top(), _available, _body.bottom() - area.top());
  // Reached only after the bytes are in. The flag limits rendering to once for this widget; after
  // a change of width the existing pages are merely scaled when painted.
  if (attachmentPreviewKind(AttachmentInfo::of(*node()).mime) == AttachmentPreviewKind::pdf && !_pdfStarted) {
    _pdfStarted = true;
    // Pages are rendered at twice their shown width, for sharpness: 600 available gives 1168. The
    // limits bound the work for very narrow and very wide blocks.
    const int pageWidth = std::clamp(int(2 * (_available - 16)), 200, 1800);
    detail_attachment_block::renderAttachmentPdf(weak_from_this(), _bytes, pageWidth,
                                                 [](BlockView &view, QList<QImage> pages) {
                                                   auto &self = static_cast<AttachmentBlockWidget &>(view);
                                                   self._pdfPages = std::move(pages);
                                                   // A repaint is enough, because the body's height
                                                   // does not depend on the pages.
                                                   self.markNeedsPaint();
                                                 });
  }
  return _content.height();
}

std::optional<QRectF> AttachmentBlockWidget::containerBox() const {
  if (!hasLayout()) return std::nullopt;
  return _content;
}

void AttachmentBlockWidget::paintCard(QPainter &painter) const {
  using namespace detail_attachment_block;
  const AttachmentInfo info = AttachmentInfo::of(*node());
  const BlockColors colors = blockColors(context() ? context()->widget : nullptr);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colors.surfaceContainerHighest);
  painter.drawRoundedRect(_content, 10, 10);
  paintBlockIcon(painter, QRectF(_content.left() + 12, _content.top() + (cardHeight - 28) / 2, 28, 28),
                 attachmentIconFor(info.mime), colors.primary, 26);
  const double textLeft = _content.left() + 52;
  // The text ends 8 px before the icon; in a very narrow block the width becomes 0 rather than
  // negative.
  const double textWidth = std::max(0.0, _cardOpen.left() - textLeft - 8);
  QString name = info.fileName;
  if (name.isEmpty()) name = attachmentIsPicture(info.mime) ? QStringLiteral("afbeelding") : QStringLiteral("bijlage");
  painter.setFont(sized(14, true));
  painter.setPen(colors.onSurface);
  painter.drawText(QRectF(textLeft, _content.top() + 9, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(sized(14, true)).elidedText(name, Qt::ElideRight, textWidth));
  QString line = info.mime.isEmpty() ? QStringLiteral("bestand") : info.mime;
  // A size of zero or less is left out, and the line then shows the type alone.
  if (info.sizeBytes >= 1) line += QStringLiteral(" · ") + attachmentHumanSize(info.sizeBytes);
  painter.setFont(sized(12));
  painter.setPen(colors.onSurfaceVariant);
  painter.drawText(QRectF(textLeft, _content.top() + 29, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(sized(12)).elidedText(line, Qt::ElideRight, textWidth));
  // The note is drawn with the font and pen set for the line above it, so it must stay after that
  // line.
  if (tooLargeNote()) {
    const QString note = blockTexts(*this).attNoPreviewTooLarge(attachmentHumanSize(kAttachmentPreviewLimit));
    painter.drawText(QRectF(textLeft, _content.top() + 47, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(sized(12)).elidedText(note, Qt::ElideRight, textWidth));
  }
  paintBlockIcon(painter, _cardOpen, QStringLiteral("open_in_new"), colors.onSurfaceVariant, 18);
}

void AttachmentBlockWidget::paintPreview(QPainter &painter) {
  using namespace detail_attachment_block;
  const AttachmentInfo info = AttachmentInfo::of(*node());
  const BlockColors colors = blockColors(context() ? context()->widget : nullptr);
  const QColor muted = colors.onSurfaceVariant;
  paintBlockIcon(painter, QRectF(_bar.left(), _bar.top() + 6, 20, 20), attachmentIconFor(info.mime),
                 colors.primary, 20);
  const QString name = info.fileName.isEmpty() ? QStringLiteral("bijlage") : info.fileName;
  const double nameWidth = std::max(0.0, _barOpen.left() - _bar.left() - 32);
  painter.setFont(sized(13, true));
  painter.setPen(colors.onSurface);
  painter.drawText(QRectF(_bar.left() + 28, _bar.top(), nameWidth, _bar.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(sized(13, true)).elidedText(name, Qt::ElideRight, nameWidth));
  paintBlockIcon(painter, _barOpen, QStringLiteral("open_in_new"), muted, 18);
  paintBlockIcon(painter, _barDownload, QStringLiteral("download"), muted, 18);
  if (!_barMenu.isEmpty()) paintBlockIcon(painter, _barMenu, QStringLiteral("more_vert"), muted, 18);

  QPainterPath clip;
  clip.addRoundedRect(_body, 8, 8);
  // The clip keeps scrolled lines and pages inside the rounded body, and the restore at the end
  // lifts it again for whatever is painted next.
  painter.save();
  painter.setClipPath(clip);
  switch (attachmentPreviewKind(info.mime)) {
    case AttachmentPreviewKind::text: {
      painter.setPen(QPen(colors.outlineVariant, 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(_body.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
      const QFont font = monoPreviewFont();
      painter.setFont(font);
      painter.setPen(colors.onSurface);
      const QFontMetricsF metrics(font);
      // The baseline in the middle of a line of 1.45 times the size.
      const double baseline = (textLineHeight - metrics.height() * textScale) / 2 + metrics.ascent() * textScale;
      // Only the lines in sight are drawn: the text may hold 20,000 characters.
      const QList<std::pair<int, int>> &lines = previewTextLines(_body.width() - 20);
      // Scrolled by 100 in a body of 320, first is 5 and last is 5 + 17 + 2 = 24. The two extra
      // lines cover those cut off at the top and bottom edges.
      const int first = std::max(0, int(_scroll / textLineHeight));
      const int last = std::min(int(lines.size()), first + int(_body.height() / textLineHeight) + 2);
      for (int line = first; line < last; ++line) {
        painter.save();
        // Moves to the line's baseline before scaling, so this offset counts in full pixels and
        // only the glyphs are halved.
        painter.translate(_body.left() + 10, _body.top() + 8 + line * textLineHeight - _scroll + baseline);
        painter.scale(textScale, textScale);
        painter.drawText(QPointF(0, 0), _text.mid(lines[line].first, lines[line].second));
        painter.restore();
      }
      break;
    }
    case AttachmentPreviewKind::svg:
      if (!_svg.isNull()) {
        // Fits the drawing inside the body from the top left corner; a small one is enlarged.
        const QSizeF size = QSizeF(_svg.size()).scaled(_body.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(_body.topLeft(), size), _svg);
      }
      break;
    default: {
      if (!_pdfPages.isEmpty()) {
        double y = _body.top() + 8 - _scroll;
        const double pageWidth = _body.width() - 16;
        for (const QImage &page : _pdfPages) {
          const double h = pageWidth * page.height() / std::max(1, page.width());
          const QRectF target(_body.left() + 8, y, pageWidth, h);
          if (target.bottom() >= _body.top() && target.top() <= _body.bottom()) {
            painter.drawImage(target, page);
            painter.setPen(QPen(colors.outlineVariant, 1));
            painter.setBrush(Qt::NoBrush);
            // On the page's outermost pixels, one pixel wide rather than half over two.
            painter.drawRect(target.adjusted(0.5, 0.5, -0.5, -0.5));
          }
          // Pages out of sight are not drawn but still add their height and the gap of 8, since
          // the position of the next page depends on it. dragUpdate adds up the same amounts.
          y += h + 8;
        }
      } else if (!_pdfStarted) {
        painter.fillRect(_body, colors.surfaceContainerHigh);
      }
      break;
    }
  }
  painter.restore();
}

void AttachmentBlockWidget::paint(QPainter &painter, const QRectF &) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  switch (_shown) {
    case Shown::loading: {
      painter.setPen(QPen(blockColors(context() ? context()->widget : nullptr).primary, 3, Qt::SolidLine, Qt::RoundCap));
      const QRectF ring(_content.center() - QPointF(12, 12), QSizeF(24, 24));
      // Angles are in sixteenths of a degree: the arc starts at the top and runs 270 degrees
      // anticlockwise, leaving the upper right quarter open.
      painter.drawArc(ring, 90 * 16, 270 * 16);
      break;
    }
    case Shown::card: paintCard(painter); break;
    case Shown::picture: {
      QPainterPath clip;
      clip.addRoundedRect(_picture, 8, 8);
      painter.save();
      painter.setClipPath(clip);
      painter.drawImage(_picture, _image);
      painter.restore();
      if (!_services.bytesOnly) {
        const QRectF badge(_picture.right() - 30, _picture.top() + 6, 24, 24);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 110));
        painter.drawRoundedRect(badge, 6, 6);
        paintBlockIcon(painter, badge, QStringLiteral("open_in_full"), Qt::white, 16);
        if (controlsShown()) _controls.paint(painter, blockAlignOf(*node()));
      }
      break;
    }
    case Shown::preview: paintPreview(painter); break;
  }
  painter.restore();
  // Comes after the restore, so the selection colour lies over the finished content and is not
  // affected by its render hints. A picture is highlighted on its own rectangle, not over the full
  // width of the block.
  if (EditorState *state = editorState(); state && selectionCoversNode(*state, *node())) {
    const EditorStyle *style = state->editorStyle().get();
    paintBlockHighlight(painter, _shown == Shown::picture ? _picture : _content,
                        style ? style->selectionColor : TesselRichText::fallbackStyle().selectionColor);
  }
}

bool AttachmentBlockWidget::handleTap(const QPointF &local, Qt::KeyboardModifiers) {
  switch (_shown) {
    case Shown::loading: return false;
    case Shown::card:
      if (!_content.contains(local)) return false;
      open();
      return true;
    case Shown::picture:
      // The controls are asked before the picture, so a tap on them does not open the viewer as
      // well. A tap on a handle is claimed without doing anything, because resizing belongs to the
      // drag.
      if (controlsShown()) {
        if (const auto align = _controls.alignAt(local)) {
          setAlign(*align);
          return true;
        }
        if (_controls.onHandle(local)) return true;
      }
      if (!_picture.contains(local)) return false;
      openViewer();
      return true;
    case Shown::preview:
      if (_barOpen.contains(local)) {
        open();
        return true;
      }
      if (_barDownload.contains(local)) {
        download();
        return true;
      }
      if (_services.openBlockMenu && _barMenu.contains(local)) {
        _services.openBlockMenu(node(), mapToGlobal(_barMenu.bottomLeft()));
        return true;
      }
      // A tap in the preview's body, or on the name in its bar, is not claimed.
      return false;
  }
  return false;
}

// Tests the same rectangles as handleTap, so the hand appears where a tap does something; a
// preview's body shows the open hand because it is dragged to scroll. The two methods should be
// changed together.
std::optional<Qt::CursorShape> AttachmentBlockWidget::cursorShapeAt(const QPointF &local) const {
  switch (_shown) {
    case Shown::card:
      if (_content.contains(local)) return Qt::PointingHandCursor;
      break;
    case Shown::picture:
      if (controlsShown() && _controls.onHandle(local)) return Qt::SizeHorCursor;
      if (controlsShown() && _controls.alignAt(local)) return Qt::PointingHandCursor;
      if (_picture.contains(local)) return Qt::PointingHandCursor;
      break;
    case Shown::preview:
      if (_barOpen.contains(local) || _barDownload.contains(local) || _barMenu.contains(local)) return Qt::PointingHandCursor;
      if (_body.contains(local)) return Qt::OpenHandCursor;
      break;
    case Shown::loading: break;
  }
  return std::nullopt;
}

QString AttachmentBlockWidget::toolTipAt(const QPointF &local) const {
  if (_shown == Shown::picture && controlsShown()) {
    // The picture's alignment bar says it in Dutch, whatever the language.
    if (const auto align = _controls.alignAt(local)) {
      if (*align == QLatin1String("center")) return QStringLiteral("Midden");
      return *align == QLatin1String("right") ? QStringLiteral("Rechts") : QStringLiteral("Links");
    }
  }
  if (_shown != Shown::preview) return {};
  const AppLocalizations &texts = blockTexts(*this);
  if (_barOpen.contains(local)) return texts.attOpenNewTab();
  if (_barDownload.contains(local)) return texts.attDownload();
  if (_barMenu.contains(local)) return texts.blockActions();
  return {};
}

void AttachmentBlockWidget::pointerHover(const QPointF &local) {
  // A handle counts only once the pointer is already over the picture, so moving on to a handle at
  // its edge keeps the hover, while reaching that spot from outside does not start it.
  const bool over = _shown == Shown::picture && (_picture.contains(local) || (_hover && _controls.onHandle(local)));
  if (over == _hover) return;
  _hover = over;
  markNeedsPaint();
}

void AttachmentBlockWidget::pointerExit() {
  if (!_hover) return;
  _hover = false;
  markNeedsPaint();
}

bool AttachmentBlockWidget::dragStart(const QPointF &local) {
  if (_shown == Shown::picture && controlsShown() && _controls.onHandle(local)) {
    _dragWidth = _picture.width() > 0 ? _picture.width() : AttachmentInfo::of(*node()).width.value_or(200);
    // Remembers the offset between pointer and width, so the picture does not jump at the first
    // move: a width of 300 grabbed at x = 310 gives 10, and moving to x = 350 then gives 340.
    _dragOriginX = local.x() - *_dragWidth;
    return true;
  }
  if (_shown == Shown::preview && _body.contains(local)) {
    _scrolling = true;
    _scrollStart = _scroll;
    _scrollPointer = local.y();
    return true;
  }
  return false;
}

void AttachmentBlockWidget::dragUpdate(const QPointF &local) {
  if (_dragWidth) {
    // The pointer's width is passed as the dragged one, so the result always holds a value and the
    // resize cannot end by itself halfway.
    _dragWidth = attachmentPictureWidth(local.x() - _dragOriginX, std::nullopt, _available);
    markNeedsLayout();
    return;
  }
  if (!_scrolling) return;
  double contentHeight = 0;
  if (attachmentPreviewKind(AttachmentInfo::of(*node()).mime) == AttachmentPreviewKind::text) {
    // Must match how paintPreview places the lines, including 8 above and below. 40 lines make
    // 741, so a body of 320 scrolls at most 421.
    contentHeight = double(previewTextLines(_body.width() - 20).size()) * detail_attachment_block::textLineHeight + 16;
  } else {
    const double pageWidth = _body.width() - 16;
    contentHeight = 8;
    for (const QImage &page : _pdfPages) contentHeight += pageWidth * page.height() / std::max(1, page.width()) + 8;
  }
  // Moving the pointer up scrolls further down. Content shorter than the body has an upper limit
  // of 0 and stays put.
  _scroll = std::clamp(_scrollStart - (local.y() - _scrollPointer), 0.0, std::max(0.0, contentHeight - _body.height()));
  markNeedsPaint();
}

// The node is written only on release, so a resize makes one change instead of one for each move.
// The dragged width is copied and cleared first, so that the next layout takes the stored width
// again.
void AttachmentBlockWidget::dragEnd(const QPointF &) {
  _scrolling = false;
  if (!_dragWidth) return;
  const double width = *_dragWidth;
  _dragWidth.reset();
  setWidth(width);
  markNeedsLayout();
}

// The pressed value is not stored directly: blockAlignAfterPress derives the new one from the
// current alignment and the press. Without an editor state nothing changes.
void AttachmentBlockWidget::setAlign(const QString &value) {
  if (EditorState *state = editorState())
    updateBlockData(*state, node(), Json{{AttachmentKeys::align, toStd(blockAlignAfterPress(blockAlignOf(*node()), value))}});
}

void AttachmentBlockWidget::setWidth(double width) {
  if (EditorState *state = editorState()) updateBlockData(*state, node(), Json{{AttachmentKeys::width, double(width)}});
}

// The storage path is read from the node at the moment of the tap and copied into the task, so a
// later change to the node does not affect an opening under way.
void AttachmentBlockWidget::open() {
  runDetached(detail_attachment_block::openAttachment(weak_from_this(), _services, AttachmentInfo::of(*node()).storagePath),
              lcRichBlocks(), QStringLiteral("Bijlage openen"));
}

void AttachmentBlockWidget::download() {
  runDetached(detail_attachment_block::downloadAttachment(weak_from_this(), _services, AttachmentInfo::of(*node())),
              lcRichBlocks(), QStringLiteral("Bijlage downloaden"));
}

// The actions hold the block weakly, because the viewer can still be open when the block is gone;
// a press then does nothing. With bytesOnly both actions stay empty. The viewer gets the image
// that is already decoded, so nothing is loaded again.
void AttachmentBlockWidget::openViewer() {
  if (_image.isNull()) return;
  std::weak_ptr<BlockView> weak = weak_from_this();
  AttachmentViewerActions actions;
  if (!_services.bytesOnly) {
    actions.open = [weak] {
      if (auto view = std::static_pointer_cast<AttachmentBlockWidget>(weak.lock())) view->open();
    };
    actions.download = [weak] {
      if (auto view = std::static_pointer_cast<AttachmentBlockWidget>(weak.lock())) view->download();
    };
  }
  openAttachmentViewer(blockDialogParent(*this), _image, blockTexts(*this), std::move(actions));
}
