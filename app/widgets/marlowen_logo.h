#pragma once
// The product name as an animated logo: the lower-case name whose first letter's place is first
// held by a ticked check box, which rises out of sight while the real first letter rises into its
// place (3600 ms). Also the still wordmark, the start-up wordmark that animates once per process,
// and the filled folder glyph of the shell.
#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QDateTime>
#include <QWidget>
#include <optional>
#include <utility>

class QPainter;
class QVariantAnimation;

inline constexpr int logoDurationMs = 3600;
inline constexpr QRgb logoAccentLight = 0xFF4169E1;
inline constexpr QRgb logoAccentDark = 0xFF7D9BF0;
inline constexpr QRgb logoInkLight = 0xFF1A1A1A;

// The fraction of the phase from `start` to `end` that `t` has reached, clamped to 0..1, through
// `curve` (a function of 0..1).
double logoPhase(double (*curve)(double), double t, double start, double end);
double logoEaseOut(double x);
double logoRiseCurve(double x);
double logoLinear(double x);

// What one frame shows for the value t of the animation.
struct LogoFrame {
  double opacity = 0;      // of the whole logo
  double letterDrop = 0;   // how far (in sizes) the first letter is below its place
  double boxOpacity = 0;   // of the check box; not drawn at 0.001 or less
  double boxRise = 0;      // how far (in sizes) the box has risen
};
LogoFrame logoFrame(double t);

// The width of the first letter's slot: 0.58 sizes, or the letter's width when that is wider.
double logoSlotWidth(double size, double letterWidth);
// The logo's size for font size `size`, the width of the rest of the name and the slot's width.
QSizeF logoSize(double size, double restWidth, double slotWidth = 0);
// The name's accent and ink for the theme of `palette`: the dark pair on a dark background.
std::pair<QColor, QColor> wordmarkColours(const QPalette &palette);
// Draws one frame of the logo into `painter` at the origin.
void paintLogo(QPainter &painter, double t, double size, const QColor &accent, const QColor &ink);

class MarlowenLogo : public QWidget {
  Q_OBJECT
 public:
  MarlowenLogo(double size, const QColor &accent, const QColor &ink, bool animate, QWidget *parent = nullptr);

  double value() const { return _t; }
  void setValue(double t);
  // The size of the name's letters; the logo grows or shrinks with it.
  double fontSize() const { return _size; }
  void setFontSize(double size);
  // Plays the animation from the start.
  void replay();
  QSize sizeHint() const override;
  // Whether the desktop asks for less motion: the app's one switch for it, kept by the entry point
  // from `ReducedMotion` (app/platform). The logo, eased scrolling and theme changes ask it.
  static bool animationsDisabled();
  static void setAnimationsDisabled(bool disabled);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void setColours(const QColor &accent, const QColor &ink);

 private:
  double _size;
  QColor _accent;
  QColor _ink;
  bool _animate;
  bool _started = false;
  double _t = 0;
  QVariantAnimation *_animation = nullptr;
};

// The logo of the top bars: animates only the first time one is made in the process (`played`
// is that process-wide flag, held by the caller's context).
class StartupWordmark : public MarlowenLogo {
  Q_OBJECT
 public:
  StartupWordmark(double size, bool dark, const QColor &darkInk, bool &played, QWidget *parent = nullptr);
  bool plays() const { return _plays; }

 protected:
  void changeEvent(QEvent *event) override;

 private:
  bool _plays;
};

// The still name: "marl" in the accent, the rest in ink.
class MarlowenWordmark : public QWidget {
  Q_OBJECT
 public:
  MarlowenWordmark(double size, bool dark, const QColor &darkInk, QWidget *parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  double _size;
  QColor _accent;
  QColor _ink;
};

// A filled folder: the tab and the body, in `color`, scaled to `rect`.
void paintFolderGlyph(QPainter &painter, const QRectF &rect, const QColor &color);

class FilledFolderIcon : public QWidget {
  Q_OBJECT
 public:
  explicit FilledFolderIcon(const QColor &color, QWidget *parent = nullptr);
  void setColor(const QColor &color);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QColor _color;
};

// The fixed build time of this version, as a local date and time; none when it cannot be read.
std::optional<QDateTime> buildDate();
