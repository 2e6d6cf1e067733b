#pragma once
// The orphan attachments page over `OrphanAttachments`: the summary with "Download all (.zip)"
// and "Delete all", and one row per file with its size, age, owner and a download button.
#include <QWidget>
#include <memory>

#include "app/account/admin_page_frame.h"

class BusyRing;
class OrphanAttachments;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTemporaryDir;
class QToolButton;
class SaveDialogFileHandOff;

class OrphanAttachmentsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit OrphanAttachmentsScreen(AdminPageContext page, QWidget *parent = nullptr);
  ~OrphanAttachmentsScreen() override;
  OrphanAttachments &model() const { return *_model; }

 protected:
  void changeEvent(QEvent *event) override;

 private:
  void rebuild();

  AdminPageContext _page;
  std::unique_ptr<QTemporaryDir> _tempDir;
  std::unique_ptr<SaveDialogFileHandOff> _handOff;
  OrphanAttachments *_model = nullptr;
  QToolButton *_refresh = nullptr;
  QStackedWidget *_body = nullptr;
  QLabel *_error = nullptr;
  QLabel *_summary = nullptr;
  QPushButton *_downloadAll = nullptr;
  QPushButton *_deleteAll = nullptr;
  BusyRing *_deleteBusy = nullptr;
  QListWidget *_list = nullptr;
};
