#pragma once
// The application's own menus in the system's menu bar while the home window is shown: the
// application menu and the Window menu, in the interface language, with their key equivalents.
// About and Settings open the home window's screens; the system commands go to the menu channel.
// Qt's menu bar becomes the system's bar where the desktop has one (a global menu) and stays
// hidden otherwise: these menus live in the system's bar, not in the window. Without a system bar
// the keys of the items that open the app's own screens (Ctrl+, for Settings) are the window's;
// the system commands' keys stay with the editor there (Ctrl+H finds and replaces, Ctrl+M marks).
#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class AppLocalizations;

struct AppMenuItem {
  QString label;
  QKeySequence keys;  // empty: none
  QString action;     // "about", "settings", or a menu channel method
  int group = 1;      // items of one group stand together, groups apart
};

struct AppMenu {
  QString title;
  QList<AppMenuItem> items;
};

// The menus in their order, for the language of `t`.
QList<AppMenu> appMenuModel(const AppLocalizations &t);

class AppMenuBar : public QObject {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> onAbout;
    std::function<void()> onSettings;
    // Sends a method on the menu channel; the answer is ignored.
    std::function<void(const QString &method)> native;
  };

  AppMenuBar(QMainWindow *window, Actions actions, QObject *parent = nullptr);
  ~AppMenuBar() override;

  // Builds the menus for `t` when its language differs from the one they were built for.
  void follow(const AppLocalizations &t);
  QMenuBar *menuBar() const { return _bar; }
  QString localeName() const { return _localeName; }

 private:
  void run(const QString &action) const;

  QPointer<QMainWindow> _window;
  QPointer<QMenuBar> _bar;
  QList<QPointer<QAction>> _windowKeys;
  Actions _actions;
  QString _localeName;
};
