/*
 * Sends the editor's clipboard calls to one replaceable platform object, held in a function-local
 * static. The static methods of TesselClipboard go through current(), which creates the Qt
 * implementation the first time it finds nothing installed. setPlatform swaps the object, and
 * later calls use the new one.
 */
#include "engine/editor/clipboard/tessel_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace detail_tessel_clipboard {

class ToolkitClipboard final : public ClipboardPlatform {
 public:
  std::optional<QString> text() const override {
    const QMimeData *data = mimeData();
    // Holding no text gives none, which stays distinct from holding an empty text.
    if (!data || !data->hasText()) return std::nullopt;
    return data->text();
  }
  void setText(const QString &text) override {
    if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  }
  TesselClipboardData read(const QStringList &formats) const override {
    TesselClipboardData result;
    const QMimeData *data = mimeData();
    if (!data) return result;
    if (data->hasText()) result.text = data->text();
    if (data->hasHtml()) result.html = data->html();
    // Formats that the clipboard does not hold are left out of the map, so a present key means the
    // form was there, even if its bytes are empty.
    for (const QString &format : formats)
      if (data->hasFormat(format)) result.formats.insert(format, data->data(format));
    return result;
  }
  void write(const TesselClipboardData &content) override {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    // All forms are gathered in one object and set once, because each change to the clipboard
    // replaces what it held before.
    auto *data = new QMimeData;
    if (content.text) data->setText(*content.text);
    if (content.html) data->setHtml(*content.html);
    for (auto it = content.formats.cbegin(); it != content.formats.cend(); ++it) data->setData(it.key(), it.value());
    clipboard->setMimeData(data);  // the clipboard owns it
  }

 private:
  // The returned data belongs to the clipboard, so callers read it at once and do not keep the
  // pointer.
  static const QMimeData *mimeData() {
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
  }
};

std::shared_ptr<ClipboardPlatform> &installed() {
  static std::shared_ptr<ClipboardPlatform> platform;
  return platform;
}

ClipboardPlatform &current() {
  if (!installed()) installed() = std::make_shared<ToolkitClipboard>();
  return *installed();
}

}  // namespace detail_tessel_clipboard

TesselClipboardData TesselClipboard::getData(const QStringList &formats) {
  return detail_tessel_clipboard::current().read(formats);
}

void TesselClipboard::setData(const std::optional<QString> &text) {
  if (text) detail_tessel_clipboard::current().setText(*text);
}

void TesselClipboard::setContent(const TesselClipboardData &data) {
  if (!data.isEmpty()) detail_tessel_clipboard::current().write(data);
}

std::shared_ptr<ClipboardPlatform> TesselClipboard::setPlatform(std::shared_ptr<ClipboardPlatform> platform) {
  // The move empties the slot. The result is null if nothing was installed or used before;
  // otherwise it can be passed back later to restore the earlier platform. After a null argument
  // the next use creates a new Qt clipboard wrapper.
  std::shared_ptr<ClipboardPlatform> previous = std::move(detail_tessel_clipboard::installed());
  detail_tessel_clipboard::installed() = std::move(platform);
  return previous;
}
