#include "app/shell/note_title_field.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

QString withoutLineBreaks(QString text) {
  text.remove(QLatin1Char('\r'));
  text.remove(QLatin1Char('\n'));
  text.remove(QChar(QChar::ParagraphSeparator));
  text.remove(QChar(QChar::LineSeparator));
  return text;
}

}  // namespace

NoteTitleField::NoteTitleField(QWidget *parent) : QPlainTextEdit(parent) {
  setFrameShape(QFrame::NoFrame);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  document()->setDocumentMargin(2);
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    fitHeight();
    if (!_settingText) Q_EMIT textEdited(text());
  });
  fitHeight();
}

void NoteTitleField::setText(const QString &text) {
  _settingText = true;
  setPlainText(withoutLineBreaks(text));
  _settingText = false;
}

void NoteTitleField::setCursorPosition(int position) {
  QTextCursor cursor = textCursor();
  cursor.setPosition(std::clamp(position, 0, int(document()->characterCount()) - 1));
  setTextCursor(cursor);
  // Placing the caret scrolls to it; a title nobody is editing is read from its start.
  if (!hasFocus()) verticalScrollBar()->setValue(0);
}

int NoteTitleField::lineCount() const {
  int lines = 0;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
    lines += block.layout() ? std::max(1, block.layout()->lineCount()) : 1;
  return std::max(1, lines);
}

void NoteTitleField::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void NoteTitleField::insertFromMimeData(const QMimeData *source) {
  if (!source || !source->hasText()) return;
  insertPlainText(withoutLineBreaks(source->text()));
}

void NoteTitleField::resizeEvent(QResizeEvent *event) {
  QPlainTextEdit::resizeEvent(event);
  fitHeight();
}

void NoteTitleField::changeEvent(QEvent *event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitHeight();
}

void NoteTitleField::fitHeight() {
  // The lines are those of the current width: the layout has wrapped the text by now.
  const int lines = std::clamp(lineCount(), 1, maxLines);
  const qreal margin = document()->documentMargin();
  const QMargins frame = contentsMargins();
  const int height = int(std::ceil(lines * fontMetrics().lineSpacing() + 2 * margin)) + frame.top() + frame.bottom();
  if (minimumHeight() != height || maximumHeight() != height) setFixedHeight(height);
  // A title that fits shows from its first line (the field may have scrolled while it was still
  // shorter); a longer one shows its start until the person edits it, then keeps the caret in
  // view (a note opened with a long title is not shown scrolled to its end).
  if (lineCount() <= maxLines || !hasFocus()) verticalScrollBar()->setValue(0);
  else ensureCursorVisible();
}
