#pragma once
// A labelled drop-down row of the settings page: icon, label and description, and the choice;
// one row when at least 420 px wide, else the drop-down below the text.
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <utility>

class QComboBox;
class QGridLayout;

class SettingDropdownTile : public QWidget {
  Q_OBJECT
 public:
  SettingDropdownTile(const QString &label, const QString &description, const QString &iconName,
                      const QVariant &current, const QList<std::pair<QVariant, QString>> &items,
                      std::function<void(const QVariant &)> onChanged, QWidget *parent = nullptr);
  QComboBox *comboBox() const { return _combo; }
  bool oneRow() const { return _oneRow; }

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void arrange(int width);
  QWidget *_text = nullptr;
  QWidget *_icon = nullptr;
  QComboBox *_combo = nullptr;
  QGridLayout *_grid = nullptr;
  bool _oneRow = true;
};
