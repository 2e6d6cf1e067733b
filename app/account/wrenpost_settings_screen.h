#pragma once
// The system administrators' page of the e-mail sequence service: how the backend reaches it,
// the unsubscribe webhook, per event and language which sequence starts, test sends, a
// connection test and the outbox, which can be processed by hand. The two secrets are
// write-only: the page learns only whether each is stored, sends a typed one once, and empties
// its field after a successful save.
#include <QHash>
#include <QPointer>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/wrenpost_records.h"

class WrenpostRepository;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

class WrenpostSettingsScreen : public QWidget {
  Q_OBJECT
 public:
  // `snack`: the window's transient message; `webhookUrl`: the address of the backend's
  // unsubscribe function, shown for copying.
  WrenpostSettingsScreen(std::shared_ptr<WrenpostRepository> repo, std::function<void(const QString &)> snack,
                         QString webhookUrl, QWidget *parent = nullptr);
  ~WrenpostSettingsScreen() override;

  bool loading() const { return _loading; }
  bool busy() const { return _busy; }
  // The test send's dialog; tests answer it instead of a person (none: cancelled).
  struct TestSendChoice {
    QString email;
    QString lang;  // "*": all other languages
  };
  std::function<QCoro::Task<std::optional<TestSendChoice>>(QString eventLabel, QStringList languages)> askTestSend;

 private:
  QCoro::Task<> load();
  QCoro::Task<bool> persist(bool silent);
  QCoro::Task<> testConnection();
  QCoro::Task<> testSend(QString event);
  QCoro::Task<> processQueue();
  QCoro::Task<> reloadLog();
  void run(QCoro::Task<> action, const QString &what);
  void buildEvents();
  void showLog();
  void showSecretState();
  void setBusy(bool busy);
  void setSaving(bool saving);

  std::shared_ptr<WrenpostRepository> _repo;
  std::function<void(const QString &)> _snack;
  QToolButton *_refresh = nullptr;
  QStackedWidget *_body = nullptr;
  QLabel *_error = nullptr;
  QLineEdit *_apiUrl = nullptr;
  QLineEdit *_dispatchUrl = nullptr;
  QLineEdit *_tenant = nullptr;
  QLineEdit *_secret = nullptr;
  QLineEdit *_webhookSecret = nullptr;
  QLabel *_secretHint = nullptr;
  QLabel *_webhookSecretHint = nullptr;
  QLabel *_optouts = nullptr;
  QVBoxLayout *_eventsColumn = nullptr;
  QWidget *_events = nullptr;  // rebuilt at each load
  QVBoxLayout *_logColumn = nullptr;
  QWidget *_log = nullptr;     // rebuilt at each read of the outbox
  QPushButton *_save = nullptr;
  QList<QPointer<QPushButton>> _busyButtons;  // disabled while busy (a test, a send, a queue run)
  QStringList _eventKeys;
  QStringList _languages;
  QHash<QString, bool> _enabled;
  // Event key to its code fields, one per language, in language order.
  QHash<QString, QList<std::pair<QString, QLineEdit *>>> _codeFields;
  QList<WrenpostLogEntry> _outbox;
  bool _secretSet = false;
  bool _webhookSecretSet = false;
  bool _loading = true;
  bool _saving = false;
  bool _busy = false;
};
