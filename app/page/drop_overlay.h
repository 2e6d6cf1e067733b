#pragma once
// What a note page shows while files are dragged over it: the page washed with a little of the
// primary colour and, in its middle, a bordered box with a download icon and "Laat los om als
// bijlage toe te voegen". It takes no pointer event: the drag goes on to the page below.
#include <QWidget>

#include "app/theme/app_palette.h"

class DropOverlay : public QWidget {
 public:
  // `palette`: the app palette of the window, whose scheme gives the box its colour.
  DropOverlay(AppPalette palette, QWidget *parent);

  static QString hint() { return QStringLiteral("Laat los om als bijlage toe te voegen"); }
  // The box in the overlay's coordinates.
  QRect boxRect() const;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QFont hintFont() const;

  AppPalette _palette;
};
