#include "app/theme/material_icons.h"

#include <QCache>
#include <QHash>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QThread>

namespace detail_material_icons {

// Views ask for the same few icons again and again (every switch of note, every selection change
// of the format bar); drawing a glyph costs far more than a look-up. Pixmaps and icons belong to
// the window's thread, so only that thread keeps them.
constexpr int cacheBytes = 4 * 1024 * 1024;
constexpr int cachedIcons = 512;

bool onWindowThread() { return qGuiApp && QThread::currentThread() == qGuiApp->thread(); }

QString iconKey(const QString &name, const QColor &color, int pixelSize, qreal devicePixelRatio) {
  return name + QLatin1Char('\x1f') + QString::number(color.rgba64().toArgb32(), 16) + QLatin1Char('\x1f') +
         QString::number(pixelSize) + QLatin1Char('\x1f') + QString::number(devicePixelRatio);
}

// Kept by the application object, so they go with it (and a later one starts empty).
struct DrawnIcons : QObject {
  QCache<QString, QPixmap> pixmaps{cacheBytes};
  QCache<QString, QIcon> icons{cachedIcons};
  // The name each drawn pixmap and icon shows, by its cache key (shared by its copies): what a
  // button or label shows can be named again. A key is a few bytes; the names outlive the caches,
  // as the widgets that show them do.
  QHash<qint64, QString> names;
  // Every name drawn, and whether its face has it: a name it lacks draws an empty square.
  QHash<QString, bool> known;
  explicit DrawnIcons(QObject *app) : QObject(app) {
    // A font added later may change how a name draws (the icon font itself, when it came late).
    connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] {
      pixmaps.clear();
      icons.clear();
      known.clear();
    });
  }
};

DrawnIcons &drawnIcons() {
  static QPointer<DrawnIcons> cache;
  if (!cache) cache = new DrawnIcons(qGuiApp);
  return *cache;
}

// The face a name is drawn from and the ligature that draws it there.
struct Glyph {
  QFont font;
  QString ligature;
};

Glyph glyphOf(const QString &name, int pixelSize) {
  static const QString outlined = QStringLiteral("_outlined");
  if (!name.endsWith(outlined)) return {materialIconFont(pixelSize), name};
  QFont font(QString::fromLatin1(materialIconOutlinedFamily));
  font.setPixelSize(pixelSize);
  font.setStyleStrategy(QFont::NoFontMerging);
  return {font, name.chopped(outlined.size())};
}

void noteDrawn(const QString &name) {
  if (!onWindowThread()) return;
  QHash<QString, bool> &known = drawnIcons().known;
  if (!known.contains(name)) known.insert(name, hasMaterialIcon(name));
}

QPixmap drawIcon(const QString &name, const QColor &color, int pixelSize, qreal devicePixelRatio) {
  QPixmap pixmap(QSize(pixelSize, pixelSize) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::TextAntialiasing);
  paintMaterialIcon(painter, QRectF(0, 0, pixelSize, pixelSize), name, color, pixelSize);
  return pixmap;
}

int costOf(const QPixmap &pixmap) { return std::max(1, pixmap.width() * pixmap.height() * 4); }

QPixmap pixmapFor(const QString &name, const QColor &color, int pixelSize, qreal devicePixelRatio) {
  if (!onWindowThread()) return drawIcon(name, color, pixelSize, devicePixelRatio);
  const QString key = iconKey(name, color, pixelSize, devicePixelRatio);
  if (const QPixmap *drawn = drawnIcons().pixmaps.object(key)) return *drawn;
  QPixmap pixmap = drawIcon(name, color, pixelSize, devicePixelRatio);
  drawnIcons().pixmaps.insert(key, new QPixmap(pixmap), costOf(pixmap));
  drawnIcons().names.insert(pixmap.cacheKey(), name);
  return pixmap;
}

QIcon iconFor(const QString &name, const QColor &color, int pixelSize) {
  const bool cached = onWindowThread();
  const QString key = cached ? iconKey(name, color, pixelSize, 0) : QString();
  if (cached)
    if (const QIcon *made = drawnIcons().icons.object(key)) return *made;
  QIcon icon;
  icon.addPixmap(pixmapFor(name, color, pixelSize, 1.0));
  icon.addPixmap(pixmapFor(name, color, pixelSize, 2.0));
  // Its two pixmaps are shared with the pixmap cache's.
  if (cached) {
    drawnIcons().icons.insert(key, new QIcon(icon), 1);
    drawnIcons().names.insert(icon.cacheKey(), name);
  }
  return icon;
}

}  // namespace detail_material_icons

QFont materialIconFont(int pixelSize) {
  QFont font(QString::fromLatin1(materialIconFamily));
  font.setPixelSize(pixelSize);
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

bool hasMaterialIcon(const QString &name) {
  const detail_material_icons::Glyph glyph = detail_material_icons::glyphOf(name, 24);
  if (!QFontDatabase::families().contains(glyph.font.family())) return false;
  QTextLayout layout(glyph.ligature, glyph.font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  int glyphs = 0;
  for (const QGlyphRun &run : layout.glyphRuns()) glyphs += static_cast<int>(run.glyphIndexes().size());
  // The ligature turns the whole name into one glyph; an unknown name stays a row of letters.
  return glyphs == 1;
}

QPixmap materialIconPixmap(const QString &name, const QColor &color, int pixelSize, qreal devicePixelRatio) {
  return detail_material_icons::pixmapFor(name, color, pixelSize, devicePixelRatio);
}

QIcon materialIcon(const QString &name, const QColor &color, int pixelSize) {
  return detail_material_icons::iconFor(name, color, pixelSize);
}

QString materialIconName(const QIcon &icon) {
  if (icon.isNull() || !detail_material_icons::onWindowThread()) return {};
  return detail_material_icons::drawnIcons().names.value(icon.cacheKey());
}

QString materialIconName(const QPixmap &pixmap) {
  if (pixmap.isNull() || !detail_material_icons::onWindowThread()) return {};
  return detail_material_icons::drawnIcons().names.value(pixmap.cacheKey());
}

void paintMaterialIcon(QPainter &painter, const QRectF &box, const QString &name, const QColor &color, int pixelSize) {
  detail_material_icons::noteDrawn(name);
  const detail_material_icons::Glyph glyph = detail_material_icons::glyphOf(name, pixelSize);
  painter.save();
  painter.setFont(glyph.font);
  painter.setPen(color);
  painter.drawText(box, Qt::AlignCenter, glyph.ligature);
  painter.restore();
}

QStringList materialIconsDrawnBlank() {
  QStringList blank;
  if (!detail_material_icons::onWindowThread()) return blank;
  const QHash<QString, bool> &known = detail_material_icons::drawnIcons().known;
  for (auto it = known.cbegin(); it != known.cend(); ++it)
    if (!it.value()) blank.append(it.key());
  blank.sort();
  return blank;
}
