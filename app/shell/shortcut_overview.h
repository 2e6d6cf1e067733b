#pragma once
// The dialog that lists the window's keyboard shortcuts and gestures in four groups, scrolling
// with fading arrow hints at the edge where more lies.
#include <QList>
#include <QScrollArea>
#include <QString>

class AppLocalizations;
class QWidget;

struct ShortcutRow {
  QString keys;  // as shown
  QString description;
  bool operator==(const ShortcutRow &) const = default;
};

struct ShortcutGroup {
  QString title;
  QList<ShortcutRow> rows;
};

// Ctrl, Alt and Shift as the Mac shows them (in that order).
QString macKeys(const QString &keys);
// A key text written with Ctrl, Alt and Shift as this platform names them: the Mac's symbols on
// Apple; elsewhere the names the keyboards of the window's language print on the keys.
QString platformKeys(const AppLocalizations &texts, const QString &keys);
// An editor binding ("ctrl+alt+f", "cmd+h") as a key text ("Ctrl+Alt+F"; Command is Ctrl).
QString keyTextOfBinding(const QString &command);
QList<ShortcutGroup> shortcutOverviewGroups(const AppLocalizations &texts);

// A scroll area with the two edge hints.
class FadeScroll : public QScrollArea {
  Q_OBJECT
 public:
  explicit FadeScroll(QWidget *child, QWidget *parent = nullptr);
  bool showsTop() const { return _showTop; }
  bool showsBottom() const { return _showBottom; }
  void updateHints();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  QWidget *_top = nullptr;
  QWidget *_bottom = nullptr;
  bool _showTop = false;
  bool _showBottom = false;
};

void showShortcutOverview(QWidget *parent, const AppLocalizations &texts);
