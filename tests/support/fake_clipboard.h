#pragma once
// A clipboard that holds its text in memory, and a scope that installs one for a test and puts
// the previous platform clipboard back afterwards.
#include <memory>
#include <optional>

#include <QString>

#include "engine/editor/clipboard/tessel_clipboard.h"

class FakeClipboard final : public ClipboardPlatform {
 public:
  std::optional<QString> text() const override { return value; }
  void setText(const QString &text) override { value = text; }
  std::optional<QString> value;
};

struct ClipboardScope {
  std::shared_ptr<FakeClipboard> fake = std::make_shared<FakeClipboard>();
  std::shared_ptr<ClipboardPlatform> previous = TesselClipboard::setPlatform(fake);
  ~ClipboardScope() { TesselClipboard::setPlatform(previous); }
};
