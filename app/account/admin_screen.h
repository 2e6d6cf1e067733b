#pragma once
// The user management page: the users the backend returns for this administrator with their
// usage, in a filterable, sortable table; creating, editing, (de)activating and deleting users,
// the companies (system administrators) and each user's detail dialog. The rules of the table are
// admin_user_list.h; this page holds the state and the flows.
#include <QHash>
#include <QList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/account/admin_page_frame.h"
#include "app/account/admin_user_list.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableWidget;
class QToolButton;

class AdminScreen : public QWidget {
  Q_OBJECT
 public:
  // `me` is the signed-in administrator's profile.
  AdminScreen(AdminPageContext page, Profile me, QWidget *parent = nullptr);

  bool systemAdmin() const { return _me.role == UserRole::systemAdmin; }
  bool loading() const { return _loading; }
  // The users in the table's order.
  const QList<Profile> &rows() const { return _rows; }
  QTableWidget *table() const { return _table; }

  QCoro::Task<> load();

 protected:
  void changeEvent(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  // Colours taken from the theme: the muted "No results" and the table's icons.
  void applyThemeColours();
  void rebuild();
  void fillTable();
  // The table's height: its header and every row, no more.
  void fitTableToRows();
  void onCellClicked(int row, int column);
  void showActions(const Profile &user, const QPoint &at);
  QCoro::Task<> toggleActive(Profile user);
  QCoro::Task<> deleteUser(Profile user);
  QCoro::Task<> editUser(Profile user);
  QCoro::Task<> createUser();
  QCoro::Task<> manageCompanies();
  // Awaits a started change and loads again; a failure shows its text.
  QCoro::Task<> change(QCoro::Task<> action);
  void snack(const QString &text) const;

  AdminPageContext _page;
  Profile _me;
  QList<Profile> _users;
  QList<Company> _companies;
  QHash<QString, Usage> _usage;
  bool _loading = true;
  std::optional<QString> _error;
  AdminUserFilter _filter;
  AdminSort _sort;
  QList<Profile> _rows;

  QToolButton *_refresh = nullptr;
  QStackedWidget *_body = nullptr;
  QLabel *_errorLabel = nullptr;
  QLineEdit *_search = nullptr;
  QAction *_searchIcon = nullptr;
  QComboBox *_roleFilter = nullptr;
  QComboBox *_statusFilter = nullptr;
  QToolButton *_reset = nullptr;
  QTableWidget *_table = nullptr;
  QLabel *_noResults = nullptr;
};
