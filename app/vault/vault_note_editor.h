#pragma once
// One vault note on screen: the title field and the app's note editor page over a
// `VaultNoteDraft`. Embedded in the vault screen's right pane (header "Vault", title, accent bar)
// or as a full page (app bar with back, undo, redo and save). A note that did not open shows the
// error line instead of an editor and is never saved over.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class AppSettings;
class Clock;
class EditorController;
class EditorPage;
class QToolButton;
class QBoxLayout;
class QLineEdit;
class VaultNoteDraft;
class VaultSession;

struct VaultNoteEditorParams {
  std::optional<QString> noteId;
  QString ciphertext;
  QString noteKeyWrapped;
  // The row's `updated_at` the given form stems from.
  std::optional<QString> baseUpdatedAt;
  bool embedded = true;
  std::function<void(const QString &noteId)> onSaved;
  // The screen's controller when embedded; none: the editor makes its own.
  EditorController *controller = nullptr;
  AppSettings *settings = nullptr;
};

class VaultNoteEditor : public QWidget {
  Q_OBJECT
 public:
  VaultNoteEditor(VaultSession &session, Clock &clock, VaultNoteEditorParams params, QWidget *parent = nullptr);
  ~VaultNoteEditor() override;

  VaultNoteDraft &draft() const { return *_draft; }
  EditorPage *page() const;
  QLineEdit *titleField() const { return _title; }
  // Saves what is pending; true when nothing is left unsaved.
  QCoro::Task<bool> flush();

 Q_SIGNALS:
  // The full page's back action, once its edits are saved or kept sealed for the connection.
  void closeRequested();

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  void back();
  // The embedded header's insets: narrower below a 720 wide window.
  void placeHeader();

  Clock &_clock;
  VaultNoteDraft *_draft = nullptr;
  EditorController *_ownController = nullptr;
  QPointer<EditorPage> _page;
  QLineEdit *_title = nullptr;
  QBoxLayout *_header = nullptr;
  QBoxLayout *_titleRow = nullptr;
  QBoxLayout *_accentRow = nullptr;
  // The full page's bar buttons and their icons, drawn again in the text colour of another theme.
  QList<std::pair<QPointer<QToolButton>, QString>> _barIcons;
};
