#pragma once
// The state of one open editor: the document, the selection and what the views, services and
// commands of that editor share. Every change of the document goes through `apply`.
//
// States: live (editable or read-only) -> disposed. `setEditable` moves between editable and
// read-only any number of times; `dispose` is final and idempotent.
//
// Invariants:
//   1. The document changes only inside `apply`, and only while `canApply()` (live and editable).
//      Undo and redo are no exception: the undo manager hands its items back to `apply`.
//   2. Within one `apply`: "before" is sent, the operations are applied, "after" is sent, the
//      history records the transaction, then the selection moves. Synchronous listeners therefore
//      see the document unchanged on "before" and changed on "after"; the asynchronous stream and
//      the document rules run later, from the event loop, and never while `apply` runs.
//   3. The undo manager owns the history stacks; this class only asks it to record and to seal
//      (through the 50 ms seal timer, which runs only while the state is live).
//   4. After `dispose`: no stream sends, the seal timer is stopped, the document rules are
//      disconnected and `apply` does nothing. Observers learn of it once, through
//      `disposeNotifierChanged`.
//   5. A document rule that throws is logged; it never stops the other rules or the caller.
#include <QList>
#include <QObject>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/document/document.h"
#include "engine/core/location/selection.h"
#include "engine/core/location/selection_type.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor_state/apply_options.h"
#include "engine/editor_state/editor_service.h"
#include "engine/editor_state/remote_selection.h"
#include "engine/history/undo_manager.h"

class AutoScroller;
class BlockComponentBuilder;
class BlockComponentSelectable;
class Clock;
class ClockTimer;
class DocumentRule;
class EditorStyle;

class EditorState : public QObject {
  Q_OBJECT

 public:
  // `clock` drives the history seal timer; it must outlive the state.
  explicit EditorState(Document document, Clock *clock = nullptr, QObject *parent = nullptr);
  ~EditorState() override;

  static std::unique_ptr<EditorState> blank(bool withInitialText = false, Clock *clock = nullptr);

  // Closes the streams, stops the seal timer, notifies `disposeNotifierChanged(1)` and releases
  // the document's observers. Afterwards `apply` does nothing.
  void dispose();
  bool isDisposed() const { return _disposed; }
  // Whether `apply` would change the document now.
  bool canApply() const { return _editable && !_disposed; }

  Document &document() { return _document; }
  const Document &document() const { return _document; }

  bool editable() const { return _editable; }
  void setEditable(bool editable);

  // The room, in pixels, that the view keeps between the caret's line and its top and bottom
  // edges when it follows the selection (the editor view sets it).
  double autoScrollEdgeOffset = 220.0;
  bool showFooter = false;

  const std::shared_ptr<const EditorStyle> &editorStyle() const { return _editorStyle; }
  void setEditorStyle(std::shared_ptr<const EditorStyle> style) { _editorStyle = std::move(style); }

  // Selection.
  const std::optional<Selection> &selection() const { return _selection; }
  // Empties the toggled style when the selection differs, re-arms attribute slicing and notifies
  // `selectionChanged` on every assignment. Reason, type and extra info are kept.
  void setSelection(const std::optional<Selection> &selection);
  void updateSelectionWithReason(const std::optional<Selection> &selection,
                                 SelectionUpdateReason reason = SelectionUpdateReason::transaction,
                                 Attributes extraInfo = nullptr,
                                 std::optional<SelectionType> customSelectionType = std::nullopt);
  // Notifies `selectionChanged` again for the selection as it is, after a relayout moved what it
  // covers on screen; the selection, its reason, type and extra info and the typing state stay.
  void reannounceSelection();
  // True while that notification runs: it is no new choice of the user, so nothing takes the
  // keyboard focus for it.
  bool reannouncingSelection() const { return _reannouncingSelection; }
  std::optional<SelectionType> selectionType() const { return _selectionType; }
  void setSelectionType(std::optional<SelectionType> type) { _selectionType = type; }
  SelectionUpdateReason selectionUpdateReason() const { return _selectionUpdateReason; }
  // Null or a map; keys read by the engine are below.
  const Attributes &selectionExtraInfo() const { return _selectionExtraInfo; }
  static constexpr const char *selectionExtraInfoDoNotAttachTextService = "selectionExtraInfoDoNotAttachTextService";
  static constexpr const char *selectionExtraInfoDisableToolbar = "selectionExtraInfoDisableToolbar";
  static constexpr const char *selectionDragMode = "selection_drag_mode";
  // The current selection's rectangles in global coordinates (empty without a mounted view).
  QList<QRectF> selectionRects() const;

  // Other users' selections (empty until a collaboration service reports some); blocks repaint
  // the ones that concern them on `remoteSelectionsChanged`.
  const QList<RemoteSelection> &remoteSelections() const { return _remoteSelections; }
  void setRemoteSelections(QList<RemoteSelection> selections);

  // Typing state.
  const Attributes &toggledStyle() const { return _toggledStyle; }
  void updateToggledStyle(const QString &key, const Json &value);
  // The value last published by `updateToggledStyle` (the live toggled style before the first).
  const Attributes &toggledStyleNotifierValue() const {
    return _toggledStyleNotified ? *_toggledStyleNotified : _toggledStyle;
  }
  bool sliceUpcomingAttributes() const { return _sliceUpcomingAttributes; }
  void setSliceUpcomingAttributes(bool value);

  // Services and views.
  EditorService &service() { return _service; }
  const EditorService &service() const { return _service; }
  BlockComponentRenderer *renderer() const { return _service.rendererService; }
  void setRenderer(BlockComponentRenderer *renderer) { _service.rendererService = renderer; }
  TesselSelectionService *selectionService() const { return _service.selectionService; }
  TesselScrollService *scrollService() const { return _service.scrollService; }
  std::optional<QRectF> renderBox() const;
  void updateAutoScroller(QObject *scrollable);
  AutoScroller *autoScroller() const { return _autoScroller.get(); }
  int addScrollViewScrolledListener(std::function<void()> listener);
  void removeScrollViewScrolledListener(int handle);

  std::optional<std::pair<NodePtr, BlockComponentBuilder *>> getFirstSelectable() const;
  std::optional<std::pair<NodePtr, BlockComponentSelectable *>> getLastSelectable() const;

  // Document access.
  NodePtr getNodeAtPath(const Path &path) const { return _document.nodeAtPath(path); }
  // The covered nodes, ordered from the selection's start to its end.
  QList<NodePtr> getNodesInSelection(const Selection &selection) const;
  // Deep copies of the covered blocks in document order, the first and last cut to the selection.
  QList<NodePtr> getSelectedNodes(std::optional<Selection> selection = std::nullopt) const;

  // A new transaction on the document, with the current selection as `selectionBefore`.
  Transaction transaction() const;
  // Announces, applies, records and moves the selection, all within the call. Does nothing on a
  // read-only or disposed state.
  void apply(Transaction transaction, ApplyOptions options = {}, bool skipHistoryDebounce = false,
             bool withUpdateSelection = true);

  void setDocumentRules(QList<std::shared_ptr<DocumentRule>> rules);
  const QList<std::shared_ptr<DocumentRule>> &documentRules() const { return _documentRules; }

  UndoManager &undoManager() { return _undoManager; }

  int disposeNotifierValue() const { return _disposeCount; }

 Q_SIGNALS:
  // Synchronous: listeners run inside `apply`, in connection order.
  void transactionStream(const TransactionEvent &event);
  // Delivered after the current task.
  void asyncTransactionStream(const TransactionEvent &event);
  void selectionChanged();
  void remoteSelectionsChanged();
  void editableChanged(bool editable);
  void toggledStyleChanged();
  void disposeNotifierChanged(int value);

 private:
  void send(TransactionTime time, const std::shared_ptr<const Transaction> &transaction, ApplyOptions options);
  void applyTransactionInLocal(const Transaction &transaction);
  void recordRedoOrUndo(const Transaction &transaction, ApplyOptions options, bool skipHistoryDebounce);
  void debouncedSealHistoryItem();
  void sealNewestUndoItem();
  void notifyScrollViewScrolledListeners();

  Document _document;
  Clock *_clock;
  bool _editable = true;
  std::shared_ptr<const EditorStyle> _editorStyle;
  std::optional<Selection> _selection;
  std::optional<SelectionType> _selectionType;
  SelectionUpdateReason _selectionUpdateReason = SelectionUpdateReason::uiEvent;
  Attributes _selectionExtraInfo;
  QList<RemoteSelection> _remoteSelections;
  EditorService _service;
  std::shared_ptr<AutoScroller> _autoScroller;
  QObject *_scrollableState = nullptr;
  Attributes _toggledStyle = Json::object();
  std::optional<Attributes> _toggledStyleNotified;
  bool _sliceUpcomingAttributes = true;
  bool _reannouncingSelection = false;
  UndoManager _undoManager;
  QList<std::shared_ptr<DocumentRule>> _documentRules;
  QMetaObject::Connection _rulesConnection;
  std::vector<std::pair<int, std::function<void()>>> _scrollViewScrolledListeners;
  int _nextScrollListener = 0;
  std::unique_ptr<ClockTimer> _sealTimer;
  int _disposeCount = 0;
  bool _disposed = false;
  bool _streamsOpen = true;
};
