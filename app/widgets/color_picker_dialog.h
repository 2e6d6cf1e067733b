#pragma once
// The one colour picker of the application: preset swatches the user can extend and prune, the
// standard choice (no colour), and a custom colour edited as hexadecimal text or with three
// channel sliders. Two process-wide preset lists exist, for text and for background colours.
#include <QDialog>
#include <QList>
#include <QObject>
#include <QRgb>
#include <optional>
#include <qcoro/qcorotask.h>

class QLineEdit;
class QSlider;
class QWidget;

struct ColorChoice {
  std::optional<QRgb> color;
  bool isStandard = false;
  bool operator==(const ColorChoice &) const = default;
};

// One observable preset list; every change replaces the list and notifies.
class ColorPresetList : public QObject {
  Q_OBJECT
 public:
  explicit ColorPresetList(QList<QRgb> colors) : _colors(std::move(colors)) {}
  const QList<QRgb> &colors() const { return _colors; }
  // Appends the colour unless one with the same ARGB value is there.
  void add(QRgb color);
  void removeAt(int index);
 Q_SIGNALS:
  void changed();

 private:
  QList<QRgb> _colors;
};

namespace ColorPresets {
ColorPresetList &text();
ColorPresetList &background();
}  // namespace ColorPresets

// Six upper-case hexadecimal digits of red, green and blue.
QString hex6(QRgb color);
// "#ff8800", "80FF8800" (alpha dropped): the opaque colour; none for anything else.
std::optional<QRgb> parseHexColor(const QString &text);

class ColorPickerDialog final : public QDialog {
 public:
  ColorPickerDialog(const QString &title, std::optional<QRgb> current, ColorPresetList &presets,
                    QWidget *parent = nullptr);
  QRgb edited() const { return _edit; }
  bool managing() const { return _managing; }
  void setManaging(bool managing);
  const std::optional<ColorChoice> &choice() const { return _choice; }
  QLineEdit *hexField() const { return _hex; }
  void setEdit(QRgb color);
  // A tap on a swatch: -1 the standard swatch, else a preset.
  void tapSwatch(int index);
  void saveAsPreset();
  void useColor();

 private:
  void rebuildPresets();
  void finish(ColorChoice choice);

  std::optional<QRgb> _current;
  ColorPresetList &_presets;
  QRgb _edit;
  bool _managing = false;
  std::optional<ColorChoice> _choice;
  QWidget *_presetArea = nullptr;
  QWidget *_hint = nullptr;
  QWidget *_preview = nullptr;
  QLineEdit *_hex = nullptr;
  QList<QSlider *> _sliders;
  QWidget *_manageButton = nullptr;
};

// The picker over `context`; none when cancelled.
QCoro::Task<std::optional<ColorChoice>> showColorPickerDialog(QWidget *context, std::optional<QRgb> current,
                                                              ColorPresetList &presets, QString title);
