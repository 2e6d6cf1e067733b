#include "app/shell/app_menu_bar.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "app/l10n/app_localizations.h"

QList<AppMenu> appMenuModel(const AppLocalizations &t) {
  // Ctrl is the Command key where the system bar is the one of macOS.
  return {
      AppMenu{QStringLiteral("Marlowen"),
              {{t.aboutMenu(), {}, QStringLiteral("about"), 1},
               {t.macMenuSettings(), QKeySequence(Qt::CTRL | Qt::Key_Comma), QStringLiteral("settings"), 2},
               {t.macMenuHide(), QKeySequence(Qt::CTRL | Qt::Key_H), QStringLiteral("hide"), 3},
               {t.macMenuHideOthers(), QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_H), QStringLiteral("hideOthers"), 3},
               {t.macMenuShowAll(), {}, QStringLiteral("showAll"), 3},
               {t.macMenuQuit(), QKeySequence(Qt::CTRL | Qt::Key_Q), QStringLiteral("quit"), 4}}},
      AppMenu{t.macMenuWindow(),
              {{t.macMenuMinimize(), QKeySequence(Qt::CTRL | Qt::Key_M), QStringLiteral("minimize"), 1},
               {t.macMenuZoom(), {}, QStringLiteral("zoom"), 1},
               {t.macMenuFullScreen(), QKeySequence(Qt::META | Qt::CTRL | Qt::Key_F), QStringLiteral("fullScreen"), 2}}},
  };
}

AppMenuBar::AppMenuBar(QMainWindow *window, Actions actions, QObject *parent)
    : QObject(parent), _window(window), _actions(std::move(actions)) {
  _bar = new QMenuBar(window);
  _bar->setNativeMenuBar(true);
  window->setMenuBar(_bar);
  // Without a system bar the menus would take a row of the window: they stay out of sight.
  if (!_bar->isNativeMenuBar()) _bar->hide();
}

AppMenuBar::~AppMenuBar() {
  for (const QPointer<QAction> &action : _windowKeys) {
    if (!action) continue;
    if (_window) _window->removeAction(action);
    action->deleteLater();
  }
  // The window's layout lets go of a bar deleted under it by itself. Asking the window for its bar
  // is not safe here: this runs too while the window itself is being destroyed, its layout gone.
  delete _bar.data();
}

void AppMenuBar::follow(const AppLocalizations &t) {
  if (!_bar || t.localeName() == _localeName) return;
  _localeName = t.localeName();
  _bar->clear();
  // The window's keys are made once; a new language only renames them.
  const bool keysMade = !_windowKeys.isEmpty();
  int keyIndex = 0;
  for (const AppMenu &menu : appMenuModel(t)) {
    QMenu *built = _bar->addMenu(menu.title);
    int group = 0;
    for (const AppMenuItem &item : menu.items) {
      if (group != 0 && item.group != group) built->addSeparator();
      group = item.group;
      QAction *action = built->addAction(item.label);
      action->setShortcut(item.keys);
      action->setData(item.action);
      if (item.action == QLatin1String("about")) action->setMenuRole(QAction::AboutRole);
      else if (item.action == QLatin1String("settings")) action->setMenuRole(QAction::PreferencesRole);
      else if (item.action == QLatin1String("quit")) action->setMenuRole(QAction::QuitRole);
      else action->setMenuRole(QAction::NoRole);
      connect(action, &QAction::triggered, this, [this, name = item.action] { run(name); });
      const bool ownScreen = item.action == QLatin1String("about") || item.action == QLatin1String("settings");
      if (!_bar->isNativeMenuBar() && ownScreen && !item.keys.isEmpty() && _window) {
        if (keysMade) {
          if (keyIndex < _windowKeys.size() && _windowKeys[keyIndex]) _windowKeys[keyIndex]->setText(item.label);
          ++keyIndex;
          continue;
        }
        auto *key = new QAction(item.label, _window);
        key->setShortcut(item.keys);
        key->setShortcutContext(Qt::WindowShortcut);
        connect(key, &QAction::triggered, this, [this, name = item.action] { run(name); });
        _window->addAction(key);
        _windowKeys.append(key);
      }
    }
  }
  if (!_bar->isNativeMenuBar()) _bar->hide();
}

void AppMenuBar::run(const QString &action) const {
  if (action == QLatin1String("about")) {
    if (_actions.onAbout) _actions.onAbout();
  } else if (action == QLatin1String("settings")) {
    if (_actions.onSettings) _actions.onSettings();
  } else if (_actions.native) {
    // A missing or failing handler never reaches the user.
    try {
      _actions.native(action);
    } catch (...) {
    }
  }
}
