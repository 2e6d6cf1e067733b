#pragma once
// The button every standard toolbar item draws: a 30 x 30 box with an 18 x 18 icon of the editor's
// icon set, in the highlight colour while the item is on for the selection and in the icon colour
// otherwise. Hover, press and highlight leave its box transparent: the icon's colour alone tells
// its state, on any bar it stands on. It never takes the keyboard focus, so the editor keeps its
// caret and selection.
#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <functional>

class SVGIconItemWidget final : public QAbstractButton {
  Q_OBJECT
 public:
  struct Settings {
    QSize size{30, 30};
    QSize iconSize{18, 18};
    QString iconName;
    // Paints the icon into the given rectangle instead of `iconName` when set.
    std::function<void(QPainter &painter, const QRectF &rect, const QColor &color)> iconBuilder;
    bool highlighted = false;
    QColor highlightColor;
    QColor iconColor;
    std::function<void()> onPressed;
  };

  explicit SVGIconItemWidget(Settings settings, QWidget *parent = nullptr);

  const Settings &settings() const { return _settings; }
  bool highlighted() const { return _settings.highlighted; }
  QSize sizeHint() const override { return _settings.size; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  Settings _settings;
};
