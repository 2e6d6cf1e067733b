#pragma once
// One run of styled text as the rich text shows it: its text, its character format and the runs
// nested in it (their formats add to this one's). A span can also react to a primary tap on its
// text (links, inline boxes) and can be drawn by a painter of its own instead of its first
// character (an inline box such as a checkbox): that character keeps its place in the text, so
// offsets, carets and selections stay those of the text.
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextCharFormat>
#include <functional>
#include <utility>

class QPainter;

struct TextSpan {
  TextSpan() = default;
  TextSpan(QString text, QTextCharFormat style = {}, QList<TextSpan> children = {})
      : text(std::move(text)), style(std::move(style)), children(std::move(children)) {}

  QString text;
  QTextCharFormat style;
  QList<TextSpan> children;
  // A primary tap on the span's own text; true when handled. Empty: the span has no tap of its own.
  std::function<bool(Qt::KeyboardModifiers modifiers)> onTap;
  // Draws the span's first character as a box `inlineSize` wide and high, vertically centred in
  // its line. Empty: the character is drawn as text.
  std::function<void(QPainter &painter, const QRectF &box)> paintInline;
  qreal inlineSize = 0;
};
