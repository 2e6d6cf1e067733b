#pragma once
// The handle between one open note and the editor page that shows it: the page's editor state
// (none while no page shows the note) and the slots the page fills, through which the note's
// session and the shell drive the page. A slot remembers which page filled it, so that a page
// that goes away clears only what is still its own.
//
// The page's content is read through the controller only when the session needs it (to save,
// flush or hand over), not at every change: the page reports a change cheaply and the session
// reads the newest content later. A page that lets go of its reader first says so, so that a
// change not read yet is taken while the page can still give it.
#include <QObject>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/note_session/page_content_snapshot.h"
#include "engine/infra/json.h"

class EditorState;
class Selection;

class EditorController : public QObject {
  Q_OBJECT
 public:
  using ApplyRemote = std::function<QCoro::Task<>(Json content)>;
  using ContentSnapshot = PageContentSnapshot;
  using ReadContent = std::function<std::optional<ContentSnapshot>()>;

  using QObject::QObject;

  EditorState *editorState() const { return _editorState; }
  void setEditorState(EditorState *state);
  // Empties the editor-state slot only while it still holds `state`.
  void releaseEditorState(EditorState *state);

  bool hasApplyRemote() const { return static_cast<bool>(_applyRemote); }
  // Merges remote content into the page's editor; fails when no page filled the slot.
  QCoro::Task<> applyRemote(Json content);
  void setApplyRemote(const void *owner, ApplyRemote apply);
  // Empties the slot only while `owner` still holds it.
  void clearApplyRemote(const void *owner);

  // The content of the page that filled the reader slot; none without such a page or when it
  // cannot be written out.
  std::optional<Json> readContent() const;
  // The same, taken now (cheaply) and written out later by the caller.
  std::optional<ContentSnapshot> snapshotContent() const;
  void setReadContent(const void *owner, ReadContent read);
  // Empties the slot only while `owner` holds it, after `contentLeaving` was emitted with the
  // reader still in place.
  void clearReadContent(const void *owner);

  void dispose();
  bool isDisposed() const { return _disposed; }

  // Filled by the page that shows the note (empty until then); the shell fills `insertNoteLink`.
  std::function<void()> undo;
  std::function<void()> redo;
  std::function<void()> find;
  std::function<void(const QString &text)> openFindWith;
  std::function<void()> findReplace;
  std::function<void()> insertEmoji;
  std::function<void()> pickAndInsertAttachments;
  std::function<void(EditorState &state, const Selection &selection)> insertNoteLink;
  std::function<void()> showDocumentJson;
  std::function<QCoro::Task<int>()> clearCheckedTodos;
  std::function<QCoro::Task<int>()> resetCheckedTodos;
  std::function<void()> focus;
  std::function<void()> blur;

 Q_SIGNALS:
  void editorStateChanged(EditorState *state);
  // The page is about to let go of its reader: anything not read yet must be read now.
  void contentLeaving();

 private:
  EditorState *_editorState = nullptr;
  ApplyRemote _applyRemote;
  const void *_applyRemoteOwner = nullptr;
  ReadContent _readContent;
  const void *_readContentOwner = nullptr;
  bool _disposed = false;
};
