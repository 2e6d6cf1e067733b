#pragma once
// A clipboard that holds its text and further forms (a picture's bytes by MIME type) in memory,
// and a scope that installs one for a test and puts the previous platform clipboard back afterwards.
#include <memory>
#include <optional>

#include <QMap>
#include <QString>

#include "engine/editor/clipboard/tessel_clipboard.h"

class FakeClipboard final : public ClipboardPlatform {
 public:
  std::optional<QString> text() const override { return value; }
  void setText(const QString &text) override {
    value = text;
    formats.clear();
  }
  TesselClipboardData read(const QStringList &wanted) const override {
    TesselClipboardData data{value, std::nullopt, {}};
    for (const QString &format : wanted)
      if (formats.contains(format)) data.formats.insert(format, formats.value(format));
    return data;
  }
  std::optional<QString> value;
  QMap<QString, QByteArray> formats;
};

struct ClipboardScope {
  std::shared_ptr<FakeClipboard> fake = std::make_shared<FakeClipboard>();
  std::shared_ptr<ClipboardPlatform> previous = TesselClipboard::setPlatform(fake);
  ~ClipboardScope() { TesselClipboard::setPlatform(previous); }
};
