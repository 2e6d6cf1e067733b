#pragma once
// A layout that puts its items side by side and wraps them onto new lines when the width runs out.
// Its height follows its width. Within a line an item sits at the top, or at the bottom or centre
// when it was added with that alignment (fields under a caption line up with fields without one).
#include <QLayout>
#include <QList>

class FlowLayout : public QLayout {
 public:
  // `gap` between items of a line; `lineGap` between lines (the same as `gap` when not given).
  explicit FlowLayout(int gap, QWidget *parent = nullptr, int lineGap = -1);
  ~FlowLayout() override;

  void addItem(QLayoutItem *item) override;
  int count() const override { return int(_items.size()); }
  QLayoutItem *itemAt(int index) const override;
  QLayoutItem *takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect &rect) override;

 private:
  // Places the items in `rect` (only measures when `apply` is false); the height used.
  int arrange(const QRect &rect, bool apply) const;

  QList<QLayoutItem *> _items;
  int _gap;
  int _lineGap;
};
