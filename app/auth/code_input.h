#pragma once
// The row of boxes in which a one-time code is typed: digits only, at most `length`, pasting a
// code fills every box. `changed` follows every edit and every move of the caret or selection;
// `completed` is sent after it whenever the text is at its full length (the input then gives up
// the focus), so a full code moved over is sent again. To clear it, a screen makes
// a new one. The input takes the keyboard focus when it is first shown.
#include <QWidget>

class QLineEdit;

class CodeInput : public QWidget {
  Q_OBJECT
 public:
  explicit CodeInput(int length = 6, QWidget *parent = nullptr);
  QString code() const;
  int length() const { return _length; }
  QLineEdit *field() const { return _field; }
  QSize sizeHint() const override;

  static QString digitsOnly(const QString &text, int maxLength);

 Q_SIGNALS:
  void changed(const QString &code);
  void completed(const QString &code);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  struct Selection {
    int cursor = 0;
    int start = -1;
    int length = 0;
    bool operator==(const Selection &) const = default;
  };
  void onEdited(const QString &text);
  void onSelectionMoved();
  Selection selection() const;
  void announce();
  QRect boxRect(int index) const;

  int _length;
  QLineEdit *_field;
  QString _shown;  // the code after the last accepted edit
  Selection _selection;  // the caret and selection over `_shown`
  bool _filtering = false;  // the field is being given the digits of a typed text
  bool _focusOnShow = true;
};
