#pragma once
// The first screen until the sign-in screens and the home shell exist: the last note of the signed-in
// user's local store (or of the device's own store while nobody is signed in), or a new note when
// there is none, in the editor, bound to a note session that saves it and follows it live. A top
// bar holds the wordmark, the save state, the language choice and the light/dark toggle.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/app_chrome.h"

class AppSettings;
class LocalNotesRepository;
class EditorSpikePage;
class NoteSession;
class NotesRepo;
class QLabel;
class QVBoxLayout;
struct AppServices;

class NoteHome : public QWidget {
  Q_OBJECT
 public:
  NoteHome(AppServices &services, AppSettings &settings, std::optional<QString> userId, AppChrome chrome,
           QWidget *parent = nullptr);
  ~NoteHome() override;

  // Completes when the note is open in the editor (or opening failed).
  QCoro::Task<> whenOpen();
  bool isOpen() const;
  NoteSession *session() const { return _session.get(); }
  EditorSpikePage *editorView() const;
  const std::optional<QString> &userId() const { return _userId; }
  // Saves what is pending now (the exit and a user switch wait for it).
  QCoro::Task<> flush();
  void setChrome(AppChrome chrome);

 Q_SIGNALS:
  void opened();

 private:
  QCoro::Task<> open();
  QCoro::Task<> offerRecoveries();
  void showStatus();

  AppServices &_services;
  AppSettings &_settings;
  std::optional<QString> _userId;
  AppChrome _chrome;
  std::shared_ptr<LocalNotesRepository> _repo;
  std::unique_ptr<NoteSession> _session;
  QPointer<EditorSpikePage> _view;
  QWidget *_topBar = nullptr;
  QWidget *_chromeActions = nullptr;
  QWidget *_wordmark = nullptr;
  QLabel *_status = nullptr;
  QVBoxLayout *_layout = nullptr;
  bool _opening = true;
};
