#pragma once
// One run of styled text as the rich text shows it: its text, its character format and the runs
// nested in it (their formats add to this one's).
#include <QList>
#include <QString>
#include <QTextCharFormat>

struct TextSpan {
  QString text;
  QTextCharFormat style;
  QList<TextSpan> children;
};
