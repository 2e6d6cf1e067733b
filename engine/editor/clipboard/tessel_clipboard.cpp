#include "engine/editor/clipboard/tessel_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

class ToolkitClipboard final : public ClipboardPlatform {
 public:
  std::optional<QString> text() const override {
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasText()) return std::nullopt;
    return data->text();
  }
  void setText(const QString &text) override {
    if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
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

}  // namespace

TesselClipboardData TesselClipboard::getData() { return {current().text()}; }

void TesselClipboard::setData(const std::optional<QString> &text) {
  if (text) current().setText(*text);
}

std::shared_ptr<ClipboardPlatform> TesselClipboard::setPlatform(std::shared_ptr<ClipboardPlatform> platform) {
  std::shared_ptr<ClipboardPlatform> previous = std::move(installed());
  installed() = std::move(platform);
  return previous;
}
