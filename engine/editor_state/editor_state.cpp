/*
 * Holds one editor's document, selection, typing style and undo history, and applies transactions
 * to them. apply announces a transaction, runs its operations, announces it again, records it for
 * undo and finally moves the selection. Each announcement goes out at once on transactionStream
 * and, when something is connected, later from the event loop on asyncTransactionStream, where the
 * document rules run. Geometry, block builders and auto-scrolling are asked of the mounted view,
 * and those queries give empty results while there is none. After dispose the streams are closed
 * and selection signals stop.
 */
#include "engine/editor_state/editor_state.h"

#include <QMetaMethod>

#include "engine/core/document/node_iterator.h"
#include "engine/editor_state/document_rule.h"
#include "engine/editor_state/editor_view_bridge.h"
#include "engine/infra/clock.h"
#include "engine/infra/tessel_editor_log.h"
#include "engine/infra/log.h"

namespace {

constexpr int kHistorySealMs = 50;

// Strict ancestry at any depth: the walk starts at the parent, so a node does not count as its own
// ancestor.
bool isParentOf(const Node &ancestor, const Node &node) {
  for (const Node *p = node.parent(); p; p = p->parent())
    if (p == &ancestor) return true;
  return false;
}

// The node's text cut to [start, end) (to the end of the text without `end`), written back as
// its "delta".
void cutText(Node &node, int64_t start, std::optional<int64_t> end) {
  const std::optional<Delta> delta = node.delta();
  if (!delta) return;
  Attributes attributes = node.attributes();
  attributes["delta"] = delta->slice(start, end).toJson();
  node.updateAttributes(attributes);
}

// The last node of the subtree below `node` (in document order) that passes; `node` itself is
// not a candidate.
NodePtr lastChildWhere(const Node &node, const std::function<bool(const Node &)> &test) {
  const QList<NodePtr> children = node.children();
  // Runs backwards and looks below a child before testing the child itself, because descendants
  // follow their parent in document order. For a child A holding B and C, the tests run C, B, A.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if ((*it)->hasChildren())
      if (NodePtr found = lastChildWhere(**it, test)) return found;
    if (test(**it)) return *it;
  }
  return nullptr;
}

}  // namespace

QString toString(TransactionTime time) {
  return time == TransactionTime::before ? QStringLiteral("TransactionTime.before")
                                         : QStringLiteral("TransactionTime.after");
}

EditorState::EditorState(Document document, Clock *clock, QObject *parent)
    : QObject(parent), _document(std::move(document)), _clock(clock ? clock : &Clock::system()), _undoManager(this) {}

EditorState::~EditorState() = default;

std::unique_ptr<EditorState> EditorState::blank(bool withInitialText, Clock *clock) {
  return std::make_unique<EditorState>(Document::blank(withInitialText), clock);
}

void EditorState::dispose() {
  if (_disposed) return;
  _disposed = true;
  // Async events already queued check this flag on delivery and are dropped.
  _streamsOpen = false;
  if (_sealTimer) _sealTimer->stop();
  ++_disposeCount;
  // Listeners hear of the disposal before the document itself is disposed.
  Q_EMIT disposeNotifierChanged(_disposeCount);
  _document.dispose();
  if (_rulesConnection) disconnect(_rulesConnection);
  _scrollViewScrolledListeners.clear();
}

void EditorState::setEditable(bool editable) {
  if (_editable == editable) return;
  _editable = editable;
  Q_EMIT editableChanged(editable);
}

// --- selection ---

void EditorState::setSelection(const std::optional<Selection> &selection) {
  // A style toggled for upcoming typing does not outlive a move to a different selection. Setting
  // an equal selection keeps the style but still emits the signal.
  if (selection != _selection) _toggledStyle = Json::object();
  setSliceUpcomingAttributes(true);
  _selection = selection;
  if (!_disposed) Q_EMIT selectionChanged();
}

void EditorState::updateSelectionWithReason(const std::optional<Selection> &selection, SelectionUpdateReason reason,
                                            Attributes extraInfo, std::optional<SelectionType> customSelectionType) {
  // A UI event resets the type to inline unless one is given; other reasons leave the earlier type
  // standing.
  if (reason == SelectionUpdateReason::uiEvent) _selectionType = customSelectionType.value_or(SelectionType::inline_);
  else if (customSelectionType) _selectionType = customSelectionType;
  // Extra info and reason are stored first, because setSelection emits at once and listeners may
  // read them.
  _selectionExtraInfo = std::move(extraInfo);
  _selectionUpdateReason = reason;
  setSelection(selection);
}

void EditorState::setRemoteSelections(QList<RemoteSelection> selections) {
  if (selections == _remoteSelections) return;
  _remoteSelections = std::move(selections);
  if (!_disposed) Q_EMIT remoteSelectionsChanged();
}

void EditorState::reannounceSelection() {
  if (_disposed) return;
  struct Restore {
    bool &flag;
    bool value;
    // Puts back the value found on entry rather than false, so a nested call leaves the flag set
    // for the outer one. As a destructor it also runs when a listener throws.
    ~Restore() { flag = value; }
  } restore{_reannouncingSelection, std::exchange(_reannouncingSelection, true)};
  Q_EMIT selectionChanged();
}

QList<QRectF> EditorState::selectionRects() const {
  QList<QRectF> rects;
  if (!_selection || !_service.view) return rects;
  const Selection &selection = *_selection;
  const QList<NodePtr> nodes = getNodesInSelection(selection);
  // A caret in one block yields at most one cursor rectangle; anything else collects rectangles
  // block by block.
  if (selection.isCollapsed() && nodes.size() == 1) {
    if (auto rect = _service.view->cursorRectInGlobal(*nodes.first(), selection.end())) rects.append(*rect);
    return rects;
  }
  for (const NodePtr &node : nodes) rects.append(_service.view->selectionRectsInGlobal(*node, selection));
  return rects;
}

// --- typing state ---

void EditorState::updateToggledStyle(const QString &key, const Json &value) {
  _toggledStyle[toStd(key)] = value;
  _toggledStyleNotified = _toggledStyle;
  Q_EMIT toggledStyleChanged();
}

void EditorState::setSliceUpcomingAttributes(bool value) {
  if (value == _sliceUpcomingAttributes) return;
  TesselEditorLog::input().debug(QStringLiteral("sliceUpcomingAttributes: ") +
                                 (value ? QStringLiteral("true") : QStringLiteral("false")));
  _sliceUpcomingAttributes = value;
}

// --- services and views ---

std::optional<QRectF> EditorState::renderBox() const {
  return _service.view ? _service.view->renderBox() : std::nullopt;
}

void EditorState::updateAutoScroller(QObject *scrollable) {
  if (scrollable == _scrollableState) return;
  // The old scroller has to be stopped before the assignment below replaces it.
  if (_autoScroller && _service.view) _service.view->stopAutoScroll(*_autoScroller);
  _autoScroller = _service.view ? _service.view->createAutoScroller(scrollable, EditorViewBridge::AutoScrollerSettings{},
                                                                     [this] { notifyScrollViewScrolledListeners(); })
                                : nullptr;
  _scrollableState = scrollable;
}

int EditorState::addScrollViewScrolledListener(std::function<void()> listener) {
  const int handle = ++_nextScrollListener;
  _scrollViewScrolledListeners.emplace_back(handle, std::move(listener));
  return handle;
}

void EditorState::removeScrollViewScrolledListener(int handle) {
  std::erase_if(_scrollViewScrolledListeners, [handle](const auto &entry) { return entry.first == handle; });
}

void EditorState::notifyScrollViewScrolledListeners() {
  // Iterates over a copy, so a listener may add or remove entries while it is called; one removed
  // during a round is still called in that round.
  const auto listeners = _scrollViewScrolledListeners;
  for (const auto &entry : listeners) entry.second();
}

std::optional<std::pair<NodePtr, BlockComponentBuilder *>> EditorState::getFirstSelectable() const {
  if (!_service.view) return std::nullopt;
  // Looks at top-level blocks only, whereas getLastSelectable searches the whole tree.
  for (const NodePtr &node : _document.root()->children())
    if (BlockComponentBuilder *builder = _service.view->blockComponentBuilder(node->type()))
      return std::make_pair(node, builder);
  return std::nullopt;
}

std::optional<std::pair<NodePtr, BlockComponentSelectable *>> EditorState::getLastSelectable() const {
  if (!_service.view) return std::nullopt;
  const EditorViewBridge *view = _service.view;
  NodePtr node = lastChildWhere(*_document.root(), [view](const Node &n) {
    return view->blockComponentSelectable(n.type()) != nullptr;
  });
  if (!node) return std::nullopt;
  return std::make_pair(node, view->blockComponentSelectable(node->type()));
}

// --- document access ---

QList<NodePtr> EditorState::getNodesInSelection(const Selection &selection) const {
  const Selection normalized = selection.normalized();
  NodePtr start = _document.nodeAtPath(normalized.start().path());
  NodePtr end = _document.nodeAtPath(normalized.end().path());
  if (!start || !end) return {};
  QList<NodePtr> nodes = NodeIterator(start, end).toList();
  // The list is built from the normalized start to the end and reversed when isForward() holds. A
  // caller that needs document order passes a normalized selection, as getSelectedNodes does.
  if (selection.isForward()) std::reverse(nodes.begin(), nodes.end());
  return nodes;
}

QList<NodePtr> EditorState::getSelectedNodes(std::optional<Selection> selection) const {
  if (!selection) selection = _selection;
  if (!selection) return {};
  // Work in document order, so that the first copy is the start block whichever way the
  // selection was made.
  const Selection normalized = selection->normalized();
  const QList<NodePtr> covered = getNodesInSelection(normalized);

  QList<NodePtr> kept;
  for (const NodePtr &node : covered) {
    // Ancestors come before descendants in document order, so checking the nodes kept so far is
    // enough. A nested block travels inside its ancestor's copy and would otherwise appear twice.
    const bool inside = std::any_of(kept.begin(), kept.end(), [&](const NodePtr &k) { return isParentOf(*k, *node); });
    if (!inside) kept.append(node);
  }
  if (kept.isEmpty()) return {};

  const Path endPath = normalized.end().path();
  QList<NodePtr> copies;
  copies.reserve(kept.size());
  for (const NodePtr &node : kept) copies.append(node->copyWith());

  const bool single = normalized.start().path() == endPath;
  // Cuts the copy, not the document's node. In a single block both ends go at once: "Hello world"
  // from 2 to 5 leaves "llo". Over several blocks only the text before the start offset is dropped
  // here.
  cutText(*copies.first(), normalized.start().offset(),
          single ? std::optional<int64_t>(normalized.end().offset()) : std::nullopt);
  if (single) return copies;

  // The end block is the last kept node itself or one of its descendants; cut that block, even
  // when it has children of its own.
  const Path lastPath = kept.last()->path();
  if (lastPath == endPath || lastPath.isAncestorOf(endPath)) {
    // The path below the kept node locates the same block inside the copy: kept [2] and end [2, 1]
    // give the relative path [1].
    NodePtr endCopy = copies.last()->childAtPath(Path(endPath.mid(lastPath.size())));
    if (endCopy) cutText(*endCopy, 0, normalized.end().offset());
  }
  return copies;
}

// --- applying ---

Transaction EditorState::transaction() const {
  Transaction transaction(const_cast<Document &>(_document));
  transaction.selectionBefore = _selection;
  return transaction;
}

void EditorState::apply(Transaction transaction, ApplyOptions options, bool skipHistoryDebounce,
                        bool withUpdateSelection) {
  if (!canApply()) return;
  // Shared because queued async events outlive this call.
  const auto shared = std::make_shared<const Transaction>(std::move(transaction));
  send(TransactionTime::before, shared, options);
  applyTransactionInLocal(*shared);
  // Listeners of this second event see the changed document but still the old selection, which
  // moves last.
  send(TransactionTime::after, shared, options);
  recordRedoOrUndo(*shared, options, skipHistoryDebounce);
  if (withUpdateSelection) {
    _selectionUpdateReason = SelectionUpdateReason::transaction;
    _selectionType = shared->customSelectionType;
    if (!shared->selectionExtraInfo.is_null()) _selectionExtraInfo = shared->selectionExtraInfo;
    setSelection(shared->selectionAfter);
  }
}

void EditorState::send(TransactionTime time, const std::shared_ptr<const Transaction> &transaction,
                       ApplyOptions options) {
  if (!_streamsOpen) return;
  const TransactionEvent event{time, transaction, options};
  Q_EMIT transactionStream(event);
  static const QMetaMethod asyncSignal = QMetaMethod::fromSignal(&EditorState::asyncTransactionStream);
  // The flag is read again because a direct listener may have disposed the state during the emit,
  // and once more on delivery for the same reason. With nothing connected, no event is queued.
  if (_streamsOpen && isSignalConnected(asyncSignal)) {
    QMetaObject::invokeMethod(
        this, [this, event] { if (_streamsOpen) Q_EMIT asyncTransactionStream(event); }, Qt::QueuedConnection);
  }
}

void EditorState::applyTransactionInLocal(const Transaction &transaction) {
  const TesselEditorLogChannel &log = TesselEditorLog::editor();
  for (const Operation &op : transaction.operations()) {
    // The guard spares turning each operation into JSON while debug logging is off.
    if (log.debugEnabled()) log.debug(QStringLiteral("apply op (local): ") + fromStd(jsonText(op.toJson())));
    applyOperation(_document, op);
  }
}

void EditorState::recordRedoOrUndo(const Transaction &transaction, ApplyOptions options, bool skipHistoryDebounce) {
  if (_undoManager.record(transaction, options, skipHistoryDebounce)) debouncedSealHistoryItem();
}

void EditorState::debouncedSealHistoryItem() {
  if (!_sealTimer) {
    _sealTimer = _clock->createTimer();
    _sealTimer->setSingleShot(true);
    connect(_sealTimer.get(), &ClockTimer::timeout, this, [this] { sealNewestUndoItem(); });
  }
  // Restarting the timer makes this a debounce: recorded changes at 0, 30 and 60 ms lead to one
  // sealing, at about 110 ms.
  _sealTimer->stop();
  _sealTimer->start(kHistorySealMs);
}

void EditorState::sealNewestUndoItem() { _undoManager.sealNewest(); }

void EditorState::setDocumentRules(QList<std::shared_ptr<DocumentRule>> rules) {
  _documentRules = std::move(rules);
  // Without this, a second call would leave two connections and run each rule twice per event.
  if (_rulesConnection) disconnect(_rulesConnection);
  _rulesConnection = connect(this, &EditorState::asyncTransactionStream, this, [this](const TransactionEvent &event) {
    // The copy keeps the rules alive and the loop valid if a rule calls setDocumentRules.
    const auto rules = _documentRules;
    // Runs from the event loop: a failing rule is logged and the other rules still run.
    for (const auto &rule : rules) {
      try {
        // A rule receives the before event as well as the after event, so it has to look at
        // event.time. Both are delivered from the event loop, normally once apply has already
        // changed the document.
        rule->execute(*this, event);
      } catch (const std::exception &e) {
        qCWarning(lcEditor) << "document rule failed:" << e.what();
      }
    }
  });
}
