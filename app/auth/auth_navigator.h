#pragma once
// The page stack of the screens before sign-in: the gate's own page at the bottom, pages that
// screens open (sign-up, code entry) above it.
#include <QStackedWidget>

#include "app/widgets/app_chrome.h"

class AuthNavigator : public QStackedWidget {
  Q_OBJECT
 public:
  using QStackedWidget::QStackedWidget;
  // Replaces the bottom page (the old one is deleted) and keeps the pages above it.
  void setRoot(QWidget *page);
  QWidget *root() const { return count() > 0 ? widget(0) : nullptr; }
  void push(QWidget *page);
  // Closes the top page unless it is the bottom one.
  void pop();
  // Closes every page above the bottom one.
  void popToFirst();
  QWidget *top() const { return currentWidget(); }
  int depth() const { return count(); }
  // Restyles and retranslates every open page in place, so their state stays; a page pushed
  // later (made from an older copy of the context) is given this chrome too.
  void setChrome(const AppChrome &chrome);

 private:
  std::optional<AppChrome> _chrome;
};
