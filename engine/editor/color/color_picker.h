#pragma once
// The engine's colour picker: a title, a custom-colour tile (hexadecimal colour and opacity in
// percent) and one row per offered colour. It only reports the chosen colour text; the host shows
// it in a popup and closes the popup itself.
#include <QAbstractButton>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "engine/editor/color/color_option.h"
#include "engine/editor/popup/popup_frame.h"

class QLabel;
class QLineEdit;
class QToolButton;

// One offered colour: a filled circle, the name (fading out when too long) and a check mark when
// it is the current colour.
class ColorOptionRow : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int rowHeight = 36;
  // How far a name too long for its row fades out.
  static constexpr int fadeWidth = 24;
  ColorOptionRow(ColorOption option, bool selected, QWidget *parent = nullptr);
  const ColorOption &option() const { return _option; }
  bool isSelected() const { return _selected; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

 private:
  ColorOption _option;
  bool _selected;
  bool _hovered = false;
};

// The expandable custom-colour tile over the picker's two fields. Its header circle follows
// every edit; Enter in either field submits the combined colour.
class CustomColorItem : public QWidget {
  Q_OBJECT
 public:
  CustomColorItem(QLineEdit *hexController, QLineEdit *opacityController,
                  std::function<void(const QString &colorHex)> onSubmitted, QWidget *parent = nullptr);
  bool isExpanded() const;
  void setExpanded(bool expanded);
  // The colour the header circle shows: the combined colour text read as a number.
  QColor headerColor() const { return _headerColor; }

 private:
  void _refresh();
  void _submit();

  QLineEdit *_hex;
  QLineEdit *_opacity;
  std::function<void(const QString &)> _onSubmitted;
  QToolButton *_header = nullptr;
  QWidget *_body = nullptr;
  QColor _headerColor = Qt::white;
};

class ColorPicker : public PopupFrame {
  Q_OBJECT
 public:
  static constexpr int pickerWidth = 300;
  static constexpr int pickerHeight = 250;
  using Submitted = std::function<void(const QString &colorHex, bool isCustomColor)>;

  ColorPicker(QString title, std::optional<QString> currentColor, QList<ColorOption> options,
              Submitted onColorSubmitted, QWidget *parent = nullptr);

  QLineEdit *hexField() const { return _hex; }
  QLineEdit *opacityField() const { return _opacity; }
  CustomColorItem *customColorItem() const { return _custom; }
  const QList<ColorOptionRow *> &rows() const { return _rows; }

 protected:
  // Keys the fields leave (Enter after submitting) never reach an editor below the popup.
  void keyPressEvent(QKeyEvent *event) override;

 private:
  Submitted _onColorSubmitted;
  QLineEdit *_hex = nullptr;
  QLineEdit *_opacity = nullptr;
  CustomColorItem *_custom = nullptr;
  QList<ColorOptionRow *> _rows;
};
