#include "app/editing/note_find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "engine/editor/editor_component/service/keep_editor_focus_notifier.h"
#include "engine/editor/find_replace/search_service_v3.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/editor_component/service/scroll/tessel_scroll_service.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/log.h"
#include "engine/toolkit_ext/editor_view_widget.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "engine/toolkit_ext/overlay/overlay_entry.h"

namespace {

QToolButton *barButton(QWidget *parent, const QIcon &icon, const QString &tooltip) {
  auto *button = new QToolButton(parent);
  button->setIcon(icon);
  button->setIconSize(QSize(18, 18));
  button->setFixedSize(30, 30);
  button->setAutoRaise(true);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  return button;
}

QToolButton *textButton(QWidget *parent, const QString &text) {
  auto *button = new QToolButton(parent);
  button->setText(text);
  button->setAutoRaise(true);
  button->setFixedHeight(30);
  return button;
}

QLineEdit *barField(QWidget *parent, const QString &hint, const char *name) {
  auto *field = new QLineEdit(parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setPlaceholderText(hint);
  field->setFixedSize(200, 30);
  field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid palette(mid); border-radius: 4px; padding: 0 8px;"
                                      " background: palette(base); }"));
  return field;
}

// The one open bar of the process and how to close it.
struct OpenBar {
  QPointer<Overlay> overlay;
  QPointer<OverlayEntry> entry;
  QPointer<NoteFindBar> bar;
  QMetaObject::Connection disposal;
};
OpenBar &openBar() {
  static OpenBar bar;
  return bar;
}

}  // namespace

NoteFindBar::NoteFindBar(EditorState &editorState, std::function<void()> onClose, const QString &prefill,
                         bool showReplace, QWidget *parent)
    : QFrame(parent),
      _editorState(editorState),
      _onClose(std::move(onClose)),
      _search(std::make_unique<SearchServiceV3>(editorState)),
      _showReplace(showReplace) {
  const AppLocalizations &l10n = AppLocalizations::of(parent ? static_cast<QObject *>(parent) : this);
  keepEditorFocusNotifier().increase();
  setObjectName(QStringLiteral("noteFindBar"));
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral("#noteFindBar { background: palette(window); border: 1px solid palette(mid);"
                               " border-radius: 8px; }"));

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(8);

  auto *first = new QHBoxLayout();
  first->setSpacing(0);
  _toggle = barButton(this, {}, l10n.replace());
  _toggle->setObjectName(QStringLiteral("replaceToggle"));
  _find = barField(this, l10n.search(), "noteFindField");
  _find->setText(prefill);
  _counter = new QLabel(this);
  _counter->setMinimumWidth(80);
  _counter->setContentsMargins(8, 0, 8, 0);
  _counter->setAlignment(Qt::AlignCenter);
  _previous = barButton(this, style()->standardIcon(QStyle::SP_ArrowUp), l10n.findPrev());
  _next = barButton(this, style()->standardIcon(QStyle::SP_ArrowDown), l10n.findNext());
  _close = barButton(this, style()->standardIcon(QStyle::SP_TitleBarCloseButton), l10n.close());
  first->addWidget(_toggle);
  first->addWidget(_find);
  first->addWidget(_counter);
  first->addWidget(_previous);
  first->addWidget(_next);
  first->addWidget(_close);
  column->addLayout(first);

  _replaceRow = new QWidget(this);
  auto *second = new QHBoxLayout(_replaceRow);
  second->setContentsMargins(0, 0, 0, 0);
  second->setSpacing(0);
  second->addSpacing(30);
  _replace = barField(_replaceRow, l10n.replace(), "noteReplaceField");
  second->addWidget(_replace);
  second->addSpacing(8);
  _replaceOne = textButton(_replaceRow, l10n.replace());
  _replaceAll = textButton(_replaceRow, l10n.replaceAll());
  second->addWidget(_replaceOne);
  second->addWidget(_replaceAll);
  second->addStretch();
  column->addWidget(_replaceRow);
  setReplaceRowShown(showReplace);

  connect(_search.get(), &SearchServiceV3::matchesChanged, this, &NoteFindBar::_updateCounter);
  connect(_search.get(), &SearchServiceV3::selectedIndexChanged, this, &NoteFindBar::_updateCounter);
  connect(_find, &QLineEdit::textChanged, this, [this] { _guarded([this] { runSearch(); }); });
  connect(_find, &QLineEdit::returnPressed, this, [this] { _guarded([this] { navigate(false); }); });
  connect(_replace, &QLineEdit::returnPressed, this, [this] { _guarded([this] { replaceCurrent(); }); });
  connect(_previous, &QToolButton::clicked, this, [this] { _guarded([this] { navigate(true); }); });
  connect(_next, &QToolButton::clicked, this, [this] { _guarded([this] { navigate(false); }); });
  connect(_replaceOne, &QToolButton::clicked, this, [this] { _guarded([this] { replaceCurrent(); }); });
  connect(_replaceAll, &QToolButton::clicked, this, [this] { _guarded([this] { replaceAll(); }); });
  connect(_toggle, &QToolButton::clicked, this, [this] { setReplaceRowShown(!_showReplace); });
  connect(_close, &QToolButton::clicked, this, [this] {
    // Closing destroys this bar: leave the click handler first.
    QTimer::singleShot(0, this, [this] { _guarded([this] { if (_onClose) _onClose(); }); });
  });
  _find->installEventFilter(this);
  _replace->installEventFilter(this);
  // The search service brings a match to the top of the view, where this bar lies over it.
  connect(&_editorState, &EditorState::selectionChanged, this, [this] {
    if (_editorState.selectionUpdateReason() != SelectionUpdateReason::searchHighlight || !_editorState.selection())
      return;
    EditorViewWidget *editor = _editorView();
    if (!editor) return;
    QPointer<NoteFindBar> self = this;
    editor->addPostLayoutCallback([self] {
      if (self) self->_guarded([&] { self->_keepMatchBelowBar(); });
    });
    editor->viewport()->update();
  });

  if (!_find->text().isEmpty()) runSearch();
  _updateCounter();
  _find->selectAll();
  _find->setFocus(Qt::PopupFocusReason);
}

NoteFindBar::~NoteFindBar() {
  disconnect(_search.get(), nullptr, this, nullptr);
  try {
    if (!_editorState.isDisposed()) _search->findAndHighlight(QString());
  } catch (const std::exception &error) {
    qCWarning(lcEditor) << "clearing the find highlight failed:" << error.what();
  }
  keepEditorFocusNotifier().decrease();
}

void NoteFindBar::setReplaceRowShown(bool shown) {
  _showReplace = shown;
  _replaceRow->setVisible(shown);
  _toggle->setText(shown ? QStringLiteral("\u25B4") : QStringLiteral("\u25BE"));
  adjustSize();
}

void NoteFindBar::runSearch() {
  _search->findAndHighlight(_find->text());
  _updateCounter();
}

void NoteFindBar::navigate(bool up) {
  const qsizetype n = _search->matches().size();
  if (n > 0) {
    const int k = _search->selectedIndex();
    const int next = up ? (k == 0 ? int(n) - 1 : k - 1) : (k >= n - 1 ? 0 : k + 1);
    if (expandFoldsOver(_editorState, _search->matches().at(next).path())) {
      // The unfolded blocks are laid out first; then the match is selected and scrolled to.
      QPointer<NoteFindBar> self = this;
      QTimer::singleShot(0, this, [self, up] {
        if (!self) return;
        self->_search->navigateToMatch(up);
        self->_find->setFocus(Qt::OtherFocusReason);
      });
      return;
    }
    _search->navigateToMatch(up);
  }
  QPointer<NoteFindBar> self = this;
  QTimer::singleShot(50, this, [self] {
    if (self) self->_find->setFocus(Qt::OtherFocusReason);
  });
}

bool expandFoldsOver(EditorState &state, const Path &path) {
  NodePtr node = state.getNodeAtPath(path);
  if (!node) return false;
  auto folded = [](const Node &block) {
    const auto it = block.attributes().find("collapsed");
    return it != block.attributes().end() && it->is_boolean() && it->get<bool>();
  };
  QList<NodePtr> callouts;
  QList<NodePtr> others;
  for (Node *up = node->parent(); up && up->parent(); up = up->parent()) {
    if (!folded(*up)) continue;
    NodePtr ancestor = state.getNodeAtPath(up->path());
    if (!ancestor) continue;
    if (up->type() == QLatin1String("callout")) {
      callouts << ancestor;
    } else {
      static const QStringList lists{QStringLiteral("bulleted_list"), QStringLiteral("numbered_list"),
                                     QStringLiteral("todo_list"), QStringLiteral("heading")};
      if (lists.contains(up->type())) others << ancestor;
    }
  }
  // A folded heading hides the blocks after it up to the next heading of its level or higher.
  NodePtr top = node;
  while (top->parent() && top->parent()->parent()) top = state.getNodeAtPath(top->parent()->path());
  auto levelOf = [](const Node &heading) {
    const auto level = heading.attributes().find("level");
    return level != heading.attributes().end() && level->is_number() ? level->get<int>() : 1;
  };
  int bound = top->type() == QLatin1String("heading") ? levelOf(*top) : 7;
  for (NodePtr before = top->previousSibling(); before && bound > 1; before = before->previousSibling()) {
    if (before->type() != QLatin1String("heading")) continue;
    const int level = levelOf(*before);
    if (level >= bound) continue;
    if (folded(*before)) others << before;
    bound = level;
  }
  if (callouts.isEmpty() && others.isEmpty()) return false;
  Transaction transaction = state.transaction();
  for (const NodePtr &block : callouts + others) transaction.updateNode(block, Json{{"collapsed", false}});
  transaction.selectionAfter = state.selection();
  state.apply(std::move(transaction));
  return true;
}

EditorViewWidget *NoteFindBar::_editorView() const {
  for (QWidget *w = parentWidget(); w; w = w->parentWidget())
    if (auto *editor = qobject_cast<EditorViewWidget *>(w)) return editor;
  return nullptr;
}

void NoteFindBar::_keepMatchBelowBar() {
  EditorViewWidget *editor = _editorView();
  TesselScrollService *scroll = _editorState.scrollService();
  QWidget *layer = parentWidget();
  if (!editor || !scroll || !layer || !isVisible() || _editorState.isDisposed()) return;
  const QList<QRectF> rects = _editorState.selectionRects();
  if (rects.isEmpty()) return;
  // Selection rectangles are in the editor viewport's coordinates; the bar sits on a layer of
  // the editor's overlay.
  const double layerTop = editor->viewport()->mapFromGlobal(layer->mapToGlobal(QPoint(0, 0))).y();
  const double clearance = std::max(0.0, layerTop + topMargin + height() + matchGapBelowBar);
  const QRectF match = rects.first();
  int top = topMargin;
  if (match.top() < clearance) {
    const double needed = clearance - match.top();
    const double room = std::max(0.0, scroll->dy() - scroll->minScrollExtent());
    scroll->revealRect(match.adjusted(0, -clearance, 0, 0), 0);
    // Near the start of the note the view cannot move that far: the bar steps below the match.
    if (needed > room) top = int(std::ceil(match.bottom() + room + matchGapBelowBar - layerTop));
  }
  if (QLayout *place = layer->layout()) {
    const QMargins margins = place->contentsMargins();
    if (margins.top() != top) place->setContentsMargins(margins.left(), top, margins.right(), margins.bottom());
  }
}

void NoteFindBar::replaceCurrent() { _search->replaceSelectedWord(_replace->text()); }

void NoteFindBar::replaceAll() {
  if (_replace->text().isEmpty()) return;
  _search->replaceAllMatches(_replace->text());
  // The service forgets its matches after replacing them all without telling anyone; search
  // again so that the counter shows what is left.
  runSearch();
}

void NoteFindBar::_updateCounter() {
  LocalizationScope *scope = LocalizationScope::of(this);
  if (!scope) return;
  const AppLocalizations &l10n = scope->localizations();
  const qsizetype total = _search->matches().size();
  if (_find->text().isEmpty()) _counter->clear();
  else if (total == 0) _counter->setText(l10n.noResults());
  else _counter->setText(l10n.findCounter(_search->selectedIndex() + 1, total));
}

bool NoteFindBar::eventFilter(QObject *watched, QEvent *event) {
  if ((watched == _find || watched == _replace) && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
    QTimer::singleShot(0, this, [this] { _guarded([this] { if (_onClose) _onClose(); }); });
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

void NoteFindBar::keyPressEvent(QKeyEvent *event) { event->accept(); }

void NoteFindBar::_guarded(const std::function<void()> &action) {
  try {
    action();
  } catch (const std::exception &error) {
    qCWarning(lcEditor) << "find bar action failed:" << error.what();
  }
}

void dismissNoteFindBar() {
  OpenBar &open = openBar();
  if (!open.entry) return;
  QObject::disconnect(open.disposal);
  OverlayEntry *entry = open.entry;
  open.entry = nullptr;
  open.bar = nullptr;
  if (open.overlay) open.overlay->remove(entry);
  delete entry;
  open.overlay = nullptr;
}

NoteFindBar *openNoteFindBar() { return openBar().bar; }

NoteFindBar *showNoteFindBar(EditorViewWidget &editorView, EditorState &editorState, const QString &prefill,
                             bool showReplace) {
  dismissNoteFindBar();
  Overlay *overlay = editorView.overlay();
  if (!overlay) return nullptr;
  OpenBar &open = openBar();
  auto *entry = new OverlayEntry([&editorState, prefill, showReplace](QWidget *layer) {
    auto *place = new QVBoxLayout(layer);
    place->setContentsMargins(0, NoteFindBar::topMargin, 40, 0);
    auto *bar = new NoteFindBar(editorState, [] { dismissNoteFindBar(); }, prefill, showReplace, layer);
    place->addWidget(bar, 0, Qt::AlignTop | Qt::AlignRight);
    openBar().bar = bar;
  });
  open.overlay = overlay;
  open.entry = entry;
  open.disposal = QObject::connect(&editorState, &EditorState::disposeNotifierChanged, entry,
                                   [] { dismissNoteFindBar(); });
  // An editor torn down with its bar open takes the bar with it.
  QObject::connect(overlay, &QObject::destroyed, entry, [entry] {
    if (openBar().entry == entry) {
      QObject::disconnect(openBar().disposal);
      openBar() = OpenBar();
    }
    entry->deleteLater();
  });
  overlay->insertAll({entry});
  return open.bar;
}

CommandShortcutEvents noteFindCommands(std::function<EditorViewWidget *()> editorView) {
  auto open = [editorView](bool replace) {
    return [editorView, replace](EditorState &state) {
      EditorViewWidget *view = editorView ? editorView() : nullptr;
      if (!view) return KeyEventResult::ignored;
      showNoteFindBar(*view, state, QString(), replace);
      return KeyEventResult::handled;
    };
  };
  return {
      std::make_shared<CommandShortcutEvent>(QStringLiteral("show the find dialog"), QStringLiteral("ctrl+f"),
                                             [] { return QStringLiteral("Zoeken"); }, open(false),
                                             QStringLiteral("cmd+f")),
      std::make_shared<CommandShortcutEvent>(QStringLiteral("show the find and replace dialog"),
                                             QStringLiteral("ctrl+h"),
                                             [] { return QStringLiteral("Zoeken en vervangen"); }, open(true),
                                             QStringLiteral("cmd+alt+f")),
  };
}
