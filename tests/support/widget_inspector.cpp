/*
 * Takes one picture of a window and describes the visible widgets inside it: geometry, font, text,
 * icon and the colours drawn, named by the theme's roles. The constructor grabs the window, then
 * walk fills the list depth first, parents before their children, and the lookups and the dump
 * read it in that order. The records are a snapshot, so a window that changes afterwards needs a
 * new inspection.
 */
#include "tests/support/widget_inspector.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTextStream>
#include <algorithm>
#include <cstdlib>

#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"
#include "app/theme/theme_style.h"
#include "tests/support/fixtures.h"

namespace widget_inspector {

namespace {

// Channels may differ this much and still be the role's colour (the core of a glyph drawn with
// grey edges does not always reach the ink).
constexpr int roleTolerance = 10;

// The largest difference in a single channel, not the sum, with alpha ignored: (250, 10, 10) and
// (240, 14, 10) are 10 apart.
int distance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

struct Role {
  QString name;
  QRgb rgb;
};

std::vector<Role> rolesOf(const QWidget *window) {
  std::vector<Role> roles;
  const ColorScheme &scheme = schemeOfPalette(window->palette());
  for (const auto &[name, member] : ColorScheme::roles())
    roles.push_back({QString::fromLatin1(name), scheme.*member | 0xFF000000});
  // The page background is the palette's own in the light themes, not a role of the scheme.
  roles.push_back({QStringLiteral("pageBackground"), window->palette().color(QPalette::Window).rgb()});
  return roles;
}

// Keeps the exact colour even when no role is near it. A role at distance 10 still counts, one at
// 11 does not.
DrawnColour named(QRgb rgb, const std::vector<Role> &roles) {
  DrawnColour c;
  c.rgb = rgb;
  std::vector<std::pair<int, QString>> near;
  for (const Role &r : roles)
    if (const int d = distance(rgb, r.rgb); d <= roleTolerance) near.push_back({d, r.name});
  // A stable sort leaves equally near roles in the order of the role list, so the joined name does
  // not vary.
  std::stable_sort(near.begin(), near.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  for (const auto &n : near) c.roles << n.second;
  return c;
}

QRgb mostFrequent(const QImage &image, const QRect &area) {
  QHash<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000];
  QRgb most = 0;
  int highest = -1;
  // QHash has no fixed order, so equal counts are decided by the smaller colour value; otherwise
  // the fill could change from run to run.
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > highest || (it.value() == highest && it.key() < most)) {
      highest = it.value();
      most = it.key();
    }
  return most;
}

// Estimates the ink as the pixel farthest from the fill. Among equally far pixels the first in
// reading order wins, and an area of a single colour gives 0.
QRgb farthestFrom(const QImage &image, const QRect &area, QRgb from) {
  QRgb best = from;
  int bestDistance = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = image.pixel(x, y) | 0xFF000000;
      if (const int d = distance(p, from); d > bestDistance) {
        bestDistance = d;
        best = p;
      }
    }
  return bestDistance == 0 ? 0 : best;
}

QString textOf(const QWidget *w) {
  if (auto *label = qobject_cast<const QLabel *>(w)) return label->text();
  if (auto *button = qobject_cast<const QAbstractButton *>(w)) return button->text();
  // A line edit gives its placeholder, not what was typed into it.
  if (auto *field = qobject_cast<const QLineEdit *>(w)) return field->placeholderText();
  return {};
}

QString iconOf(const QWidget *w) {
  if (auto *button = qobject_cast<const QAbstractButton *>(w)) return materialIconName(button->icon());
  if (auto *label = qobject_cast<const QLabel *>(w)) return materialIconName(label->pixmap());
  return {};
}

// Positions are recorded in the window's own coordinates, while the picture is read at those
// positions times `scale`.
void walk(QWidget *window, QWidget *parent, int depth, const QImage &shot, double scale, const std::vector<Role> &roles,
          std::vector<InspectedWidget> &out) {
  for (QObject *child : parent->children()) {
    auto *w = qobject_cast<QWidget *>(child);
    // A child skipped here takes its whole subtree with it. One that is a window of its own is not
    // part of the grabbed picture.
    if (!w || !w->isVisible() || w->isWindow() || w->width() <= 0 || w->height() <= 0) continue;
    InspectedWidget i;
    i.widget = w;
    i.depth = depth;
    i.className = QString::fromLatin1(w->metaObject()->className());
    i.objectName = w->objectName();
    i.text = textOf(w);
    i.geometry = QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    const QFontInfo font(w->font());
    i.fontFamily = font.family();
    i.fontPixelSize = font.pixelSize();
    i.fontWeight = font.weight();
    // At scale 2 a widget at (10, 20) sized 30x40 is read at (20, 40) sized 60x80. Cutting to the
    // picture keeps the pixel reads in range; a widget wholly outside it is still listed, without
    // sampled colours.
    const QRect area = QRect(int(i.geometry.x() * scale), int(i.geometry.y() * scale), int(i.geometry.width() * scale),
                             int(i.geometry.height() * scale))
                           .intersected(shot.rect());
    // A side of 13 pixels keeps 5 once 4 are cut from both ends; if either side is 12 or less, the
    // area is read whole.
    if (!area.isEmpty()) {
      // Inside its edge (an outline, rounded corners, a control's margin): its own box and marks.
      const QRect inside = area.height() > 12 && area.width() > 12 ? area.adjusted(4, 4, -4, -4) : area;
      const QRgb fill = mostFrequent(shot, inside);
      i.fill = named(fill, roles);
      i.ink = named(farthestFrom(shot, inside, fill), roles);
      // One pixel at the middle of the left side, clear of rounded corners. It is read from the
      // uncut area, since the trimmed one would miss an outline.
      i.edge = named(shot.pixel(area.left(), area.center().y()) | 0xFF000000, roles);
    }
    i.buttonKind = w->property(buttonKindProperty).toString();
    i.errorColours = w->property(buttonErrorProperty).toBool();
    i.toolTip = w->toolTip();
    // A delay set on the widget itself wins over the style's.
    const QVariant delay = w->property(toolTipDelayProperty);
    i.toolTipDelayMs =
        delay.isValid() ? delay.toInt() : w->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, w);
    i.iconName = iconOf(w);
    i.enabled = w->isEnabled();
    out.push_back(i);
    walk(window, w, depth + 1, shot, scale, roles, out);
  }
}

// Keeps a text on one line of the dump. The length is checked after a newline has become two
// characters, and anything over 60 is cut to 57 plus three dots.
QString quoted(const QString &text) {
  QString one = text;
  one.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
  if (one.size() > 60) one = one.left(57) + QStringLiteral("...");
  return QLatin1Char('"') + one + QLatin1Char('"');
}

}  // namespace

QString DrawnColour::name() const {
  // Several roles may share a colour (white is on-primary, surface and the lowest container in the
  // light themes): all of them, nearest first.
  if (!roles.isEmpty()) return roles.join(QLatin1Char('|'));
  if (rgb == 0) return QStringLiteral("-");
  // Without a matching role the colour is written as hex, like #1a2b3c.
  return QColor::fromRgb(rgb).name();
}

// Uses the same roles and tolerance as an inspection of this window, so the two results can be
// compared.
DrawnColour colourIn(const QWidget *window, QRgb rgb) { return named(rgb | 0xFF000000, rolesOf(window)); }

WindowInspection::WindowInspection(QWidget *window) {
  // Handling events such as layout requests can post further ones, so several rounds run before
  // the picture is taken.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The picture is in device pixels: a window 800 wide grabbed 1600 wide gives 2. The lower bound
  // of 1 avoids dividing by zero.
  const double scale = shot.width() / double(std::max(1, window->width()));
  walk(window, window, 0, shot, scale, rolesOf(window), _widgets);
}

// Gives the first match in walk order. The pointer leads into this inspection's own list, so it
// must not outlive the inspection.
const InspectedWidget *WindowInspection::named(const QString &objectName) const {
  for (const InspectedWidget &i : _widgets)
    if (i.objectName == objectName) return &i;
  return nullptr;
}

const InspectedWidget *WindowInspection::withText(const QString &text) const {
  for (const InspectedWidget &i : _widgets)
    if (i.text == text) return &i;
  return nullptr;
}

const InspectedWidget *WindowInspection::buttonWithText(const QString &text) const {
  // A label can show the same text and come earlier in the list, so the widget's type is checked
  // too.
  for (const InspectedWidget &i : _widgets)
    if (i.text == text && qobject_cast<QAbstractButton *>(i.widget.data())) return &i;
  return nullptr;
}

std::vector<const InspectedWidget *> WindowInspection::where(
    const std::function<bool(const InspectedWidget &)> &test) const {
  std::vector<const InspectedWidget *> found;
  for (const InspectedWidget &i : _widgets)
    if (test(i)) found.push_back(&i);
  return found;
}

// Writes one line per widget, indented two spaces per level, and leaves out optional parts that
// are empty, so a tool tip's delay appears only beside its text.
QString WindowInspection::dump() const {
  QString out;
  QTextStream s(&out);
  for (const InspectedWidget &i : _widgets) {
    s << QString(i.depth * 2, QLatin1Char(' ')) << i.className;
    if (!i.objectName.isEmpty()) s << '#' << i.objectName;
    if (!i.text.isEmpty()) s << ' ' << quoted(i.text);
    s << " @" << i.geometry.x() << ',' << i.geometry.y() << ' ' << i.geometry.width() << 'x' << i.geometry.height();
    s << " font=" << i.fontFamily << '/' << i.fontPixelSize << "px/" << i.fontWeight;
    s << " fill=" << i.fill.name() << " ink=" << i.ink.name() << " edge=" << i.edge.name();
    if (!i.buttonKind.isEmpty()) s << " kind=" << i.buttonKind << (i.errorColours ? "/error" : "");
    if (!i.iconName.isEmpty()) s << " icon=" << i.iconName;
    if (!i.toolTip.isEmpty()) s << " tip=" << quoted(i.toolTip) << " delay=" << i.toolTipDelayMs << "ms";
    if (!i.enabled) s << " disabled";
    s << '\n';
  }
  return out;
}

void saveInspection(QWidget *window, const QString &name) {
  QFile file(testOutputPath(name + QStringLiteral(".txt")));
  // A text file that cannot be opened is passed over without an error, and the picture is still
  // attempted.
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(WindowInspection(window).dump().toUtf8());
  window->grab().save(testOutputPath(name + QStringLiteral(".png")));
}

}  // namespace widget_inspector
