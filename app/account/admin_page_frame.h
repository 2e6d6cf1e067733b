#pragma once
// What the administration pages share: the account repository and the window's transient message,
// and their top bar (back arrow, title, actions at the right).
#include <QString>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class AccountRepository;
class AppLocalizations;
class QObject;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

struct AdminPageContext {
  std::shared_ptr<AccountRepository> repo;
  // The window's transient message.
  std::function<void(const QString &text)> snack;
};

// Adds the top bar to `column` of `page`: a back arrow that leaves the page, `title` and a
// stretch; actions go at the end of the returned row. The page gets the property "ownTopBar".
QHBoxLayout *addAdminTopBar(QWidget *page, QVBoxLayout *column, QWidget *title);
// The page's title for the top bar: bold, 1.3 times the usual size.
QLabel *adminPageTitle(const QString &text);
// Adds the page shown while the page loads (an endless progress bar, centred) to `body`, and
// returns it.
QWidget *addAdminWaitingPage(QStackedWidget *body);
// The texts of the language the view is shown in; English where no localisation scope is above it.
const AppLocalizations &adminTexts(const QObject *view);

// The administration's delete question, window-modal over `context`: an optional icon, `title`,
// `body`, "Cancel" and a filled "Delete" (object names `<name>No` and `<name>Yes`); true for
// "Delete", false for anything else.
QCoro::Task<bool> confirmAdminDelete(QWidget *context, QString name, QString title, QString body, QString icon = {});

// A flat icon button of the top bar.
QToolButton *adminBarButton(QWidget *parent, const QString &icon, const QString &tooltip, const QString &objectName);
