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
class EditorFormatBar;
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
  // Opens a linked note in place of the open one (until notes open in tabs).
  void openLinkedNote(const QString &noteId);
  EditorFormatBar *formatBar() const;
  void setChrome(AppChrome chrome);

 Q_SIGNALS:
  void opened();

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  QCoro::Task<> open();
  QCoro::Task<> offerRecoveries();
  void showStatus();
  // The page for the open session, with the pinned format bar above it.
  void showPage();
  void updateFormatBar();
  QCoro::Task<> switchTo(QString noteId);

  AppServices &_services;
  AppSettings &_settings;
  std::optional<QString> _userId;
  AppChrome _chrome;
  std::shared_ptr<LocalNotesRepository> _repo;
  std::unique_ptr<NoteSession> _session;
  QPointer<EditorSpikePage> _view;
  QPointer<EditorFormatBar> _formatBar;
  QWidget *_topBar = nullptr;
  QWidget *_chromeActions = nullptr;
  QWidget *_wordmark = nullptr;
  QLabel *_status = nullptr;
  QVBoxLayout *_layout = nullptr;
  bool _opening = true;
};
