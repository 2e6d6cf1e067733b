#pragma once
// A layout that puts its items side by side and wraps them onto new lines when the width runs out,
// with the same gap between items and between lines. Its height follows its width.
#include <QLayout>
#include <QList>

class ChipFlowLayout : public QLayout {
 public:
  explicit ChipFlowLayout(int spacing, QWidget *parent = nullptr);
  ~ChipFlowLayout() override;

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
};
