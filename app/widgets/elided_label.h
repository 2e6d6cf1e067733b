#pragma once
// A one-line text that ends in "…" where its width cuts it.
#include <QLabel>

class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);
  void setFullText(const QString &text);
  QString fullText() const { return _full; }
  // Narrow as the layout wants: the text gives way with its "…".
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  void refresh();
  QString _full;
};
