#pragma once
// The icon of a slash-menu entry, 18 by 18: either a glyph drawn with the text font or one of the
// menu's pictures, the editor icon "selection_menu/" + name ("text", "h1".."h3", "image",
// "bulleted_list", "number", "checkbox", "quote", "divider", "table"). Highlighted while its entry
// is selected or hovered.
#include <QColor>
#include <QString>
#include <QWidget>

class SelectionMenuIconWidget : public QWidget {
  Q_OBJECT
 public:
  static constexpr int size = 18;

  SelectionMenuIconWidget(QString name, QString iconData, bool isSelected, QWidget *parent = nullptr);

  const QString &name() const { return _name; }
  const QString &iconData() const { return _iconData; }
  bool isSelected() const { return _isSelected; }
  void setSelected(bool selected);

  // The colour an icon is drawn in.
  static QColor colorFor(bool isSelected);
  // A menu drawn on a surface of its own (a dark one among them) gives the ink of its labels: the
  // icon is then drawn in it, selected or not, since the fixed colours are made for a white menu.
  void setInk(const QColor &ink);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QString _name;
  QString _iconData;
  bool _isSelected;
  QColor _ink;
};
