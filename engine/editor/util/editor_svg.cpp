#include "engine/editor/util/editor_svg.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// Line drawings on a 24 x 24 grid; "C" stands for the colour, filled in when drawn.
const QHash<QString, QByteArray> &pictures() {
  static const QHash<QString, QByteArray> map = [] {
    const auto heading = [](const char *digit) -> QByteArray {
      return QByteArray("<path d='M3 5v14M3 12h8M11 5v14'/><path d='") + digit + "'/>";
    };
    QHash<QString, QByteArray> m;
    m.insert(QStringLiteral("toolbar/text"), "<path d='M5 5h14M12 5v14'/>");
    m.insert(QStringLiteral("toolbar/h1"), heading("M15.5 12l2.5-2v9"));
    m.insert(QStringLiteral("toolbar/h2"), heading("M15 12a2.5 2.5 0 0 1 5 0c0 2-5 4-5 7h5"));
    m.insert(QStringLiteral("toolbar/h3"), heading("M15 10h5l-3 3.5a2.7 2.7 0 1 1-2 4.5"));
    m.insert(QStringLiteral("toolbar/quote"), "<path d='M5 5v14' stroke-width='3'/><path d='M10 8h9M10 12h9M10 16h6'/>");
    m.insert(QStringLiteral("toolbar/underline"), "<path d='M7 4v7a5 5 0 0 0 10 0V4M5 20h14'/>");
    m.insert(QStringLiteral("toolbar/bold"),
             "<path stroke-width='2.6' d='M7 4h6a4 4 0 0 1 0 8H7zM7 12h7a4 4 0 0 1 0 8H7z'/>");
    m.insert(QStringLiteral("toolbar/italic"), "<path d='M10 4h8M6 20h8M14 4l-4 16'/>");
    m.insert(QStringLiteral("toolbar/strikethrough"),
             "<path d='M4 12h16M16.5 7c-.7-1.8-2.4-3-4.6-3-2.6 0-4.4 1.5-4.4 3.5 0 1.2.6 2 1.6 2.6"
             "M7.5 17c.7 1.8 2.4 3 4.7 3 2.6 0 4.4-1.4 4.4-3.4 0-.8-.3-1.5-.8-2'/>");
    m.insert(QStringLiteral("toolbar/code"), "<path d='M8 7l-5 5 5 5M16 7l5 5-5 5M14 4l-4 16'/>");
    m.insert(QStringLiteral("toolbar/link"),
             "<path d='M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 "
             "5.7 5.7l1-1'/>");
    m.insert(QStringLiteral("toolbar/highlight"),
             "<path d='M6 16l6-12 6 12M8.5 11h7'/><path d='M3 20.5h18' stroke-width='3'/>");
    m.insert(QStringLiteral("checkmark"), "<path d='M5 12.5l4.5 4.5L19 7.5'/>");
    m.insert(QStringLiteral("link"), m.value(QStringLiteral("toolbar/link")));
    m.insert(QStringLiteral("copy"),
             "<rect x='9' y='9' width='11' height='11' rx='2'/><path d='M15 9V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 "
             "2v7a2 2 0 0 0 2 2h3'/>");
    m.insert(QStringLiteral("delete"), "<path d='M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6'/>");
    m.insert(QStringLiteral("clear"), "<path d='M6 6l12 12M18 6L6 18'/>");
    return m;
  }();
  return map;
}

QByteArray document(const QByteArray &body, const QColor &color) {
  const QByteArray c = color.name(QColor::HexRgb).toLatin1();
  const QByteArray opacity = QByteArray::number(color.alphaF(), 'f', 3);
  return "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><g fill='none' stroke='" + c +
         "' stroke-opacity='" + opacity + "' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'>" + body +
         "</g></svg>";
}

}  // namespace

bool EditorSvg::has(const QString &name) { return pictures().contains(name); }

void EditorSvg::paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color) {
  const auto it = pictures().constFind(name);
  if (it == pictures().constEnd()) return;
  QSvgRenderer renderer(document(it.value(), color));
  renderer.render(&painter, rect);
}

QPixmap EditorSvg::pixmap(const QString &name, const QSize &size, const QColor &color, qreal devicePixelRatio) {
  QPixmap pixmap(size * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), name, color);
  return pixmap;
}
