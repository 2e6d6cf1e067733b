#pragma once
// A note's content as a stand-alone HTML page or as Markdown text. Blocks that the engine writers
// cannot express are rewritten into plain blocks or replaced by placeholder paragraphs that are
// filled with text rendered here after the engine writer ran. Attachments are embedded as data
// URIs, or, for an archive, collected into a shared asset table and linked by relative path; a
// page shows diagrams likewise, as the renderer's pictures.
#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

#include "app/convert/diagram_picture.h"
#include "engine/infra/json.h"

// The attachment files of one archive: archive path ("attachments/<file>") to bytes, in the
// order they were added.
class ExportAssets {
 public:
  bool contains(const QString &path) const { return _bytes.contains(path); }
  void insert(const QString &path, QByteArray bytes);
  const QStringList &paths() const { return _paths; }
  QByteArray bytes(const QString &path) const { return _bytes.value(path); }

 private:
  QStringList _paths;
  QHash<QString, QByteArray> _bytes;
};

// The outside addresses an exported page refers to (configuration values).
struct ExportAddresses {
  QString webFontBase = QStringLiteral("https://fonts.googleapis.com");
  QString mathJaxCdnBase = QStringLiteral("https://cdn.jsdelivr.net");
  QString openStreetMapBase = QStringLiteral("https://www.openstreetmap.org/");
};

// Content that is not a note content (no "document" map).
class ExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ExportService {
 public:
  // Storage path -> the attachment's bytes; none, or a failure, leaves the attachment out.
  using AttachmentFetcher = std::function<QCoro::Task<std::optional<QByteArray>>(QString storagePath)>;

  // `headingColors`: heading level (1..4) -> 32-bit ARGB, only the levels that have a colour.
  // `renderDiagram`: the picture of a diagram's source, as the note editor shows it.
  explicit ExportService(AttachmentFetcher fetcher, QMap<int, quint32> headingColors = {},
                         DiagramPngRenderer renderDiagram = {}, ExportAddresses addresses = {});

  QCoro::Task<QString> toHtml(Json content, QString title);
  QCoro::Task<QString> toHtmlWithAssets(Json content, ExportAssets *assets, QString prefix, QString title);
  QCoro::Task<QString> toMarkdown(Json content);
  QCoro::Task<QString> toMarkdownWithAssets(Json content, ExportAssets *assets, QString prefix);

 private:
  struct Run;
  QCoro::Task<QString> exportHtml(Json content, ExportAssets *assets, QString prefix, QString title);
  QCoro::Task<QString> exportMarkdown(Json content, ExportAssets *assets, QString prefix);
  QCoro::Task<Json> prepare(const Json &content, Run &run);
  QCoro::Task<Json> prepareChildren(const Json &blocks, Run &run, int depth);
  QCoro::Task<std::optional<QByteArray>> safeFetch(QString storagePath);
  QCoro::Task<std::optional<QString>> attachmentAddress(const Json &data, Run &run);
  QCoro::Task<std::optional<QString>> diagramAddress(QString source, Run &run);
  QString htmlDoc(const QString &title, const QString &body) const;
  QString htmlCss() const;
  QString htmlCallout(const Json &children, const std::optional<QString> &color) const;

  AttachmentFetcher _fetcher;
  QMap<int, quint32> _headingColors;
  DiagramPngRenderer _renderDiagram;
  ExportAddresses _addresses;
};

// Escapes "&", "<" and ">" for page text.
QString exportEscape(const QString &text);
// A stored colour ("0xAARRGGBB", "#RRGGBB", …) as CSS: "#RRGGBB" when opaque, else
// "rgba(r,g,b,a.aa)"; none for anything else.
std::optional<QString> exportCssColor(const QString &text);
