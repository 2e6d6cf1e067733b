#pragma once
// The trash in the middle column: a header with the order menu and one row per trashed folder
// or note with its restore and delete-for-good buttons. It shows what its controller holds and
// hands every click to it.
#include <QWidget>
#include <functional>

#include "engine/infra/utc_time.h"

class AppLocalizations;
class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;
class TrashController;
struct NoteActionsEnv;

namespace detail_trash_panel {
class TrashModel;
}

class TrashPanel : public QWidget {
  Q_OBJECT
 public:
  TrashPanel(TrashController &controller, const AppLocalizations &l10n, QWidget *parent = nullptr);

  // The deletion time as the subtitle shows it (local, medium date and 24-hour time).
  static QString deletedOnText(const AppLocalizations &l10n, const UtcTime &time);

 protected:
  void changeEvent(QEvent *event) override;

 private:
  void paintIcons();
  void refresh();
  void clickedAt(int row, int button);

  TrashController &_controller;
  const AppLocalizations &_l10n;
  QToolButton *_sort = nullptr;
  QStackedWidget *_stack = nullptr;
  QListView *_list = nullptr;
  detail_trash_panel::TrashModel *_model = nullptr;
};
