#pragma once
// The vault's own page: progress while the session loads, the setup view (a PIN twice, then the
// recovery code), the unlock view (PIN, or the recovery code when the PIN is forgotten), or the
// vault notes with an editor (list and inline editor when wide, list and full pages when narrow).
// Activity on the page keeps the vault from locking itself.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "app/vault/vault_note_editor.h"
#include "app/vault/vault_pin_pad_slot.h"
#include "app/vault/vault_screen_controller.h"

class AppSettings;
class Clock;
class EditorController;
class QLabel;
class QListWidget;
class QStackedWidget;
class QToolButton;

class VaultScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int wideWidth = 720;

  VaultScreen(VaultSession &session, Clock &clock, AppSettings *settings, VaultPinPadFactory pads,
              QWidget *parent = nullptr);
  ~VaultScreen() override;

  VaultScreenController &controller() const { return *_controller; }
  VaultNoteEditor *inlineEditor() const { return _editor; }
  VaultNoteEditor *pageEditor() const { return _pageEditor; }
  QListWidget *list() const { return _list; }
  // "The vault is empty.", shown in the list's place while the vault has no notes.
  QWidget *emptyList() const { return _emptyList; }

  // Saves the open editor (offline: keeps its edits sealed for the connection), then runs the
  // back action of the page around (the screen closes).
  void back();
  // Locks; the open editor's pending edits are sealed first and sent when the server answers.
  void lockNow();
  void openInline(std::optional<VaultListItem> note);
  void openPage(std::optional<VaultListItem> note);
  void openNote(std::optional<VaultListItem> note);

  // Runs when the page is to close (the host removes it).
  std::function<void()> onClose;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  void rebuild();
  void rebuildSetup();
  void rebuildUnlock();
  void rebuildList();
  void rebuildActions();
  void showInline(const std::optional<VaultListItem> &note);
  void closeInline();
  void highlightOpenRow();
  void showMessage(const QString &text, const QString &icon = {});
  QCoro::Task<bool> flushEditor();
  QCoro::Task<bool> flushOrKeepEditor();
  void rowMenu(const VaultListItem &item, QWidget *anchor);
  QCoro::Task<> moveOut(VaultListItem item);
  QCoro::Task<> changePin();
  QCoro::Task<> regenerateRecovery();
  bool wide() const { return width() >= wideWidth; }

  VaultSession &_session;
  Clock &_clock;
  AppSettings *_settings;
  VaultPinPadFactory _pads;
  VaultScreenController *_controller;
  EditorController *_editorController;
  QStackedWidget *_pages = nullptr;   // the screen, or a full-page editor over it
  QStackedWidget *_body = nullptr;    // loading, setup, unlock, unlocked
  QWidget *_setup = nullptr;
  QWidget *_unlock = nullptr;
  QWidget *_actions = nullptr;
  QStackedWidget *_listStack = nullptr;  // the list, or the empty text
  QListWidget *_list = nullptr;
  QWidget *_emptyList = nullptr;
  QStackedWidget *_right = nullptr;
  QWidget *_rightPane = nullptr;
  QWidget *_placeholder = nullptr;
  QPointer<VaultNoteEditor> _editor;
  QPointer<VaultNoteEditor> _pageEditor;
  std::optional<VaultListItem> _openNote;
  QString _shownRecoveryCode;
};
