#pragma once
// A row of a list or dialog with a title, a subtitle below it and a switch at its end: a tap
// anywhere on the row flips the switch, as a tap on the switch does. Also the two text styles of
// such rows, which the settings page's other rows share.
#include <QWidget>

class AppSwitch;
class QLabel;

// A row's title in the large body style (16 px), wrapping.
QLabel *rowTitleLabel(const QString &text, QWidget *parent);
// A row's subtitle or description in the medium body style (14 px) in the muted colour, wrapping.
QLabel *rowSubtitleLabel(const QString &text, QWidget *parent);

class SwitchRow : public QWidget {
  Q_OBJECT
 public:
  // `subtitle` empty: a row with its title only. The switch is named after the title for screen
  // readers and described by the subtitle.
  SwitchRow(const QString &title, const QString &subtitle, QWidget *parent = nullptr);
  AppSwitch *control() const { return _switch; }

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  AppSwitch *_switch = nullptr;
};
