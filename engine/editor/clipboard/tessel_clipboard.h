#pragma once
// The editor's plain-text clipboard. The engine reaches the system clipboard through a small
// platform interface: the application installs its own service, tests a fake; without either,
// the toolkit's clipboard is used.
#include <QString>
#include <memory>
#include <optional>

class ClipboardPlatform {
 public:
  virtual ~ClipboardPlatform() = default;
  // The plain text on the clipboard, none when it holds no text.
  virtual std::optional<QString> text() const = 0;
  virtual void setText(const QString &text) = 0;
};

struct TesselClipboardData {
  std::optional<QString> text;
};

class TesselClipboard {
 public:
  static TesselClipboardData getData();
  // Nothing for none; an empty text is written too.
  static void setData(const std::optional<QString> &text);

  // Replaces the platform clipboard (null: back to the toolkit's); returns the previous one.
  static std::shared_ptr<ClipboardPlatform> setPlatform(std::shared_ptr<ClipboardPlatform> platform);
};
