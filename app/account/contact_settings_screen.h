#pragma once
// The administrators' page of the contact form's delivery settings (the backend's one
// "contact_config" row). The SMTP password is write-only: the page learns only whether one is
// stored, sends one only when typed, and empties its field after a successful save. Save stays
// off until a load succeeded, so a failed load never overwrites the real settings with empty texts.
#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class ContactRepository;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

class ContactSettingsScreen : public QWidget {
  Q_OBJECT
 public:
  // `snack`: the window's transient message.
  ContactSettingsScreen(std::shared_ptr<ContactRepository> repo, std::function<void(const QString &)> snack,
                        QWidget *parent = nullptr);
  ~ContactSettingsScreen() override;

  bool loaded() const { return _loaded; }
  bool saving() const { return _saving; }

 private:
  QCoro::Task<> load();
  QCoro::Task<> save();
  void showPasswordHint();

  std::shared_ptr<ContactRepository> _repo;
  std::function<void(const QString &)> _snack;
  QStackedWidget *_body = nullptr;
  QLabel *_error = nullptr;
  QLineEdit *_host = nullptr;
  QLineEdit *_port = nullptr;
  QLineEdit *_user = nullptr;
  QLineEdit *_password = nullptr;
  QLineEdit *_to = nullptr;
  QLineEdit *_from = nullptr;
  QLineEdit *_maxPerDay = nullptr;
  QCheckBox *_secure = nullptr;
  QPushButton *_save = nullptr;
  bool _hasPassword = false;
  bool _loaded = false;
  bool _saving = false;
};
