#pragma once
// The editor's clipboard. The engine reaches the system clipboard through a small platform
// interface: the application installs its own service, tests a fake; without either, the
// toolkit's clipboard is used. The engine itself copies and pastes plain text; one clipboard
// change may also carry richer forms of the same content (HTML, the editor's own JSON of the
// copied blocks), so that a rich copy can put them beside the text and a paste can prefer them.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

struct TesselClipboardData {
  // The plain text, which every reader understands.
  std::optional<QString> text;
  // The same content as HTML ("text/html").
  std::optional<QString> html;
  // Further forms by MIME type (for example the copied blocks' JSON under the application's type).
  QMap<QString, QByteArray> formats;

  bool isEmpty() const { return !text && !html && formats.isEmpty(); }
};

class ClipboardPlatform {
 public:
  virtual ~ClipboardPlatform() = default;
  // The plain text on the clipboard, none when it holds no text.
  virtual std::optional<QString> text() const = 0;
  virtual void setText(const QString &text) = 0;
  // The clipboard's text, its HTML and those of `formats` it holds. A platform that knows only
  // plain text answers the text.
  virtual TesselClipboardData read(const QStringList &formats) const {
    Q_UNUSED(formats);
    return {text(), std::nullopt, {}};
  }
  // Replaces the clipboard's content by every given form at once. A platform that knows only plain
  // text writes the text.
  virtual void write(const TesselClipboardData &data) {
    if (data.text) setText(*data.text);
  }
};

class TesselClipboard {
 public:
  // The clipboard's plain text and HTML, and those of `formats` it holds.
  static TesselClipboardData getData(const QStringList &formats = {});
  // Nothing for none; an empty text is written too.
  static void setData(const std::optional<QString> &text);
  // Puts every given form on the clipboard in one change; nothing when `data` holds no form.
  static void setContent(const TesselClipboardData &data);

  // Replaces the platform clipboard (null: back to the toolkit's); returns the previous one.
  static std::shared_ptr<ClipboardPlatform> setPlatform(std::shared_ptr<ClipboardPlatform> platform);
};
