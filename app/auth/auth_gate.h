#pragma once
// The authentication gate of the root view: it follows the backend client's authentication
// events, asks its controller which screen the state calls for and shows it as the bottom page of
// its navigator. The home is built by an injected factory once the session passes every check.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/auth/auth_gate_controller.h"
#include "app/auth/auth_screen_context.h"

class AccountRepository;
class AuthNavigator;

class AuthGate : public QWidget {
  Q_OBJECT
 public:
  // Builds the home for the signed-in user, as a child of `parent`.
  using HomeFactory = std::function<QWidget *(QWidget *parent)>;

  AuthGate(AuthScreenContext context, HomeFactory homeFactory, QWidget *parent);
  ~AuthGate() override;

  GateScreen screen() const { return _shown; }
  QWidget *current() const;
  AuthNavigator *navigator() const { return _navigator; }
  AuthGateController &controller() const { return *_controller; }
  // The language or theme changed: the open screens follow in place, keeping what was typed.
  void setChrome(const AppChrome &chrome);

 Q_SIGNALS:
  void screenChanged(GateScreen screen);

 private:
  void rebuild(bool force = false);
  QWidget *build(GateScreen screen);

  AuthScreenContext _context;
  HomeFactory _homeFactory;
  std::unique_ptr<AccountRepository> _repository;
  AuthGateController *_controller;
  AuthNavigator *_navigator;
  GateScreen _shown = GateScreen::loading;
  bool _built = false;
  QString _shownUser;
};
