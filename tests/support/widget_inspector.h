#pragma once
// What a person sees of a window, widget by widget: for every visible widget its class, name and
// text, its place in the window, its font, the colours it is drawn in (read off the window's
// pixels and named after the theme's colour roles), its button kind, its tooltip with the delay
// before it shows, and the Material icon it shows. `dump` is the readable form for a person;
// `widgets`, `named` and `withText` are the queryable one for table tests.
#include <QPointer>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/widgets/tool_tip_delay.h"

namespace widget_inspector {

// The property a widget carries when its tooltip waits another time than the style's.
using ::toolTipDelayProperty;

struct DrawnColour {
  QRgb rgb = 0;       // opaque; 0 when nothing was drawn there
  QStringList roles;  // the theme's roles of that colour, nearest first; empty when none is near
  bool is(const char *role) const { return roles.contains(QString::fromLatin1(role)); }
  QString name() const;  // its roles joined by "|", else "#rrggbb"
};

struct InspectedWidget {
  QPointer<QWidget> widget;
  int depth = 0;
  QString className;
  QString objectName;
  QString text;    // a label's or button's text, a field's placeholder
  QRect geometry;  // in the coordinates of the inspected window
  QString fontFamily;
  int fontPixelSize = 0;
  int fontWeight = 0;
  DrawnColour fill;    // inside its edge, the most frequent colour: its box, or what lies behind its text
  DrawnColour ink;     // inside its edge, the colour farthest from the fill: its text or mark
  DrawnColour edge;    // its left edge half-way down: an outline where it has one
  QString buttonKind;  // "filled", "outlined", "text"; empty for a plain button or no button
  bool errorColours = false;
  QString toolTip;
  int toolTipDelayMs = 0;
  QString iconName;
  bool enabled = true;
};

class WindowInspection {
 public:
  // Walks `window` (a window or dialog) as it is drawn now.
  explicit WindowInspection(QWidget *window);

  const std::vector<InspectedWidget> &widgets() const { return _widgets; }
  // The first visible widget of that object name, or showing that text; none when there is none.
  const InspectedWidget *named(const QString &objectName) const;
  const InspectedWidget *withText(const QString &text) const;
  // The first visible button showing that text.
  const InspectedWidget *buttonWithText(const QString &text) const;
  std::vector<const InspectedWidget *> where(const std::function<bool(const InspectedWidget &)> &test) const;
  // One line a widget, indented by depth.
  QString dump() const;

 private:
  std::vector<InspectedWidget> _widgets;
};

// A colour read off `window`'s pixels, named after the roles of the window's theme.
DrawnColour colourIn(const QWidget *window, QRgb rgb);

// Writes the dump and a picture of `window` as `name`.txt and `name`.png in the tests' output
// folder, for a person to read and look at.
void saveInspection(QWidget *window, const QString &name);

}  // namespace widget_inspector
