#pragma once
// The attachment block ("attachment"): one stored file of the note. Pictures show inline (with
// resizing, alignment and a viewer); PDFs, SVG drawings and text files show an inline preview
// when the preview rule admits it; everything else shows a file card. Open and download go
// through the page's loaders.
#include <QImage>
#include <QList>
#include <QString>
#include <optional>

#include "app/blocks/attachment_preview.h"
#include "app/blocks/block_contract.h"
#include "app/blocks/rich_block_services.h"
#include "app/blocks/rich_block_support.h"
#include "engine/editor/block_component/base_component/block_component_builder.h"

namespace AttachmentKeys {
inline constexpr const char *type = "attachment";
inline constexpr const char *storagePath = "storage_path";
inline constexpr const char *mime = "mime";
inline constexpr const char *fileName = "file_name";
inline constexpr const char *sizeBytes = "size_bytes";
inline constexpr const char *width = "width";
inline constexpr const char *align = "align";
}  // namespace AttachmentKeys

struct AttachmentInfo {
  QString storagePath, mime, fileName;
  qint64 sizeBytes = 0;
  std::optional<double> width;
  static AttachmentInfo of(const Node &node);
};

// The width a picture is shown at: the dragged width, else the stored one, kept between 80 and the
// available width (the available width alone when it is below 80); none without either.
std::optional<double> attachmentPictureWidth(std::optional<double> dragged, std::optional<double> stored,
                                             double available);
// A picture's shown size: at `width` keeping its proportions, or without one its natural size
// within 520 × 360 and the available width.
QSizeF attachmentPictureSize(const QSize &natural, std::optional<double> width, double available = 520);

class AttachmentBlockComponentBuilder : public BlockComponentBuilder {
 public:
  explicit AttachmentBlockComponentBuilder(RichBlockServices services = {});
  RichBlockServices services;
  BlockViewPtr build(const BlockComponentContext &context) override;
};

class AttachmentBlockWidget : public BlockView, public TextlessBlockSelectable {
 public:
  enum class Shown { loading, card, picture, preview };

  AttachmentBlockWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                        RichBlockServices services);
  void paint(QPainter &painter, const QRectF &dirty) override;
  SelectableMixin *selectable() override { return this; }
  bool handleTap(const QPointF &local, Qt::KeyboardModifiers modifiers) override;
  std::optional<Qt::CursorShape> cursorShapeAt(const QPointF &local) const override;
  QString toolTipAt(const QPointF &local) const override;
  void pointerHover(const QPointF &local) override;
  void pointerExit() override;
  bool dragStart(const QPointF &local) override;
  void dragUpdate(const QPointF &local) override;
  void dragEnd(const QPointF &local) override;

  Shown shown() const { return _shown; }
  const QRectF &content() const { return _content; }
  const QRectF &pictureRect() const { return _picture; }
  bool controlsShown() const { return _hover && !_services.bytesOnly; }
  const BlockCardControls &controls() const { return _controls; }
  int previewPageCount() const { return int(_pdfPages.size()); }
  const QString &previewText() const { return _text; }
  // The preview's body under its bar: the text box, the drawing or the PDF's pages.
  const QRectF &previewBody() const { return _body; }
  bool tooLargeNote() const;

  void open();
  void download();
  void openViewer();
  void setAlign(const QString &value);
  void setWidth(double width);

 protected:
  qreal performLayout(qreal width) override;
  const BlockView &selectableView() const override { return *this; }
  std::optional<QRectF> containerBox() const override;

 private:
  enum class Load { idle, loading, done, failed };
  void ensureBytes();
  void bytesArrived(std::optional<QByteArray> bytes);
  qreal layoutCard(const QRectF &area);
  qreal layoutPreview(const QRectF &area);
  void paintCard(QPainter &painter) const;
  void paintPreview(QPainter &painter);
  double previewBodyHeight() const;

  BlockComponentConfiguration _configuration;
  RichBlockServices _services;
  Shown _shown = Shown::card;
  Load _load = Load::idle;
  QByteArray _bytes;
  QImage _image;        // the decoded picture
  QImage _svg;          // the drawn SVG
  QList<QImage> _pdfPages;
  bool _pdfStarted = false;
  QString _text;
  // The text preview's screen lines (start and length in `_text`) for the width they were wrapped at.
  mutable QList<std::pair<int, int>> _textLines;
  mutable double _textLinesWidth = -1;
  const QList<std::pair<int, int>> &previewTextLines(double width) const;
  bool _hover = false;
  std::optional<double> _dragWidth;
  double _dragOriginX = 0;
  double _available = 520;
  double _scroll = 0, _scrollStart = 0, _scrollPointer = 0;
  bool _scrolling = false;
  // The preview bar's buttons: open, download and (where the editor has a block menu) its actions.
  QRectF _content, _picture, _cardOpen, _bar, _barOpen, _barDownload, _barMenu, _body;
  BlockCardControls _controls;
};
