#pragma once
// The title of the open note: one to three wrapped lines that grow with the text (a longer title
// scrolls inside three lines, and shows its start while it is not being edited). A title has no
// line breaks: Enter inserts nothing, and line breaks pasted or dropped are left out.
#include <QPlainTextEdit>

class NoteTitleField : public QPlainTextEdit {
  Q_OBJECT
 public:
  static constexpr int maxLines = 3;

  explicit NoteTitleField(QWidget *parent = nullptr);

  QString text() const { return toPlainText(); }
  // Replaces the text without reporting it as an edit.
  void setText(const QString &text);
  void setCursorPosition(int position);
  // The lines the text takes at the field's width.
  int lineCount() const;

 Q_SIGNALS:
  // The user changed the text (typing, pasting, cutting, undo); not sent for `setText`.
  void textEdited(const QString &text);

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void insertFromMimeData(const QMimeData *source) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  void fitHeight();

  bool _settingText = false;
};
