#pragma once
// The tags section's body: one compact chip per tag ("#work  3"), flowing in lines; a tap on a
// chip hands its tag on.
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>

class TagChips : public QWidget {
  Q_OBJECT
 public:
  explicit TagChips(QWidget *parent = nullptr);
  // Tags with their note counts, shown sorted by lower-cased text.
  void setTags(QList<std::pair<QString, int>> tags);
  std::function<void(const QString &tag)> onTag;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  QList<QRect> chipRects(int width) const;
  QString label(int i) const;
  QList<std::pair<QString, int>> _tags;
};
