/*
 * Keeps the pages in stack order, the bottom page at index 0. Removed pages are deleted later,
 * because a callback of their own may have led to the removal.
 */
#include "app/auth/auth_navigator.h"

#include "app/auth/auth_widgets.h"

void AuthNavigator::setRoot(QWidget *page) {
  QWidget *old = root();
  // Inserted first, so the stack is not empty in between.
  insertWidget(0, page);
  if (old) {
    removeWidget(old);
    old->deleteLater();
  }
  if (count() == 1) setCurrentIndex(0);
}

void AuthNavigator::push(QWidget *page) {
  if (_chrome) reapplyChrome(page, *_chrome);
  addWidget(page);
  setCurrentWidget(page);
  page->setFocus();
}

void AuthNavigator::pop() {
  if (count() <= 1) return;
  QWidget *page = widget(count() - 1);
  removeWidget(page);
  page->deleteLater();
  setCurrentIndex(count() - 1);
}

void AuthNavigator::popToFirst() {
  while (count() > 1) pop();
}

void AuthNavigator::setChrome(const AppChrome &chrome) {
  _chrome = chrome;
  reapplyChrome(this, chrome);
}
