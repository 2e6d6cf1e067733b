#pragma once
// Today's editor bound to a note session: the engine's editor with the standard blocks and the
// floating toolbar, showing the session's content. After every applied transaction (not while
// remote content is merged, nor in the turn after) it hands the whole content map to the
// session; it fills the session controller's slots so that remote content reaches it.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "engine/infra/json.h"

class Clock;
class EditorScrollController;
class EditorState;
class FocusNode;
class NoteSession;
class TesselEditor;
struct TransactionEvent;

class NoteEditorView : public QWidget {
  Q_OBJECT
 public:
  NoteEditorView(NoteSession &session, Clock &clock, QWidget *parent = nullptr);
  ~NoteEditorView() override;

  TesselEditor *editor() const { return _editor; }
  EditorState &editorState() const { return *_state; }
  // The content map of what the editor shows now.
  Json contentMap() const;

 private:
  void onTransaction(const TransactionEvent &event);

  QPointer<NoteSession> _session;
  std::unique_ptr<EditorState> _state;
  std::unique_ptr<EditorScrollController> _scroll;
  std::unique_ptr<FocusNode> _focus;
  TesselEditor *_editor = nullptr;
  QWidget *_frame = nullptr;
  bool _applyingRemote = false;
};

// The editor's document of a content map: its "document" when that is a page, else an empty page.
Json documentJsonForContent(const Json &content);
