/*
 * Hosts one note in a block editor inside a QWidget and keeps that editor, its state and its owner
 * in step. Content is turned into a block document and handed to `setDocument`, which builds the
 * state, scroll controller, focus node, editor, toolbar and outline anew; changes of look or theme
 * and bulk rewrites run through it again. Edits come back as transactions: `onTransaction` sorts
 * local ones from merged or load ones and only marks the note changed, and the owner later pulls
 * the content through `contentSnapshot`. Commands from outside arrive through closures placed in
 * the `EditorController`. Closures and coroutines that can outlive the page hold it by `QPointer`,
 * so they have to test it before use.
 */
#include "app/page/editor_spike_page.h"

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QMimeData>
#include <QMouseEvent>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QThread>
#include <QVBoxLayout>
#include <exception>

#include "app/startup/app_error_fallback.h"
#include "app/blocks/attachment_scope.h"
#include "app/convert/block_shapes.h"
#include "app/blocks/marl_table_commands.h"
#include "app/convert/md_note_codec.h"
#include "app/convert/md_note_content.h"
#include "app/data/apply_remote_document.h"
#include "app/data/humanize_error.h"
#include "app/editing/note_find_bar.h"
#include "app/editing/note_link_menu.h"
#include "app/blocks/toc_block.h"
#include "app/editing/block_toolbar_items.h"
#include "app/editing/rich_clipboard.h"
#include "app/editing/slash_menu_items.h"
#include "app/editing/span_decorator.h"
#include "app/editing/checked_todos.h"
#include "app/editing/editor_dialog_scope.h"
#include "app/editing/emoji_picker.h"
#include "app/note_session/editor_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/note_session/note_session.h"
#include "app/blocks/rich_block_types.h"
#include "app/platform/file_picker.h"
#include "app/page/block_gutter.h"
#include "app/page/heading_outline.h"
#include "app/widgets/marlowen_logo.h"
#include "app/page/page_toolbar.h"
#include "app/convert/markdown_source_dialog.h"
#include "app/editing/link_editor.h"
#include "app/editing/mark_highlighter.h"
#include "app/editing/text_styles.h"
#include "app/settings/app_settings.h"
#include "engine/editor/toolbar/items/hooked_toolbar_items.h"
#include "app/page/note_document.h"
#include "app/page/page_builders.h"
#include "app/theme/app_fonts.h"
#include "app/widgets/section_splitter.h"
#include "app/widgets/shell_dialogs.h"
#include "engine/core/document/document.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/editor_component/service/focus_node.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

// The threshold is warning, so the `qCDebug` line in `snapshotWritten` stays silent unless a
// logging rule turns it on.
Q_LOGGING_CATEGORY(lcEditorPage, "editor", QtWarningMsg)

namespace detail_editor_spike_page {

// The `hash` key is written only when the upload returned one, so readers of the block must cope
// with its absence.
Json attachmentBlock(const AttachmentUploadResult &result) {
  Json data = Json::object();
  data["storage_path"] = toStd(result.storagePath);
  data["mime"] = toStd(result.mime);
  data["file_name"] = toStd(result.fileName);
  data["size_bytes"] = result.sizeBytes;
  if (result.hash) data["hash"] = toStd(*result.hash);
  return Json{{"type", "attachment"}, {"data", std::move(data)}};
}

// The blocks replace the empty paragraph at the selection's start, else follow its block;
// without a selection they go to the end of the document. One transaction.
void insertBlocksAtSelection(EditorState &state, const QList<NodePtr> &blocks) {
  // The default target is one past the last top-level block: with three blocks that is path {3},
  // and in an empty document {0}.
  const NodePtr root = state.document().root();
  Transaction transaction = state.transaction();
  Path at{static_cast<int>(root->childCount())};
  if (state.selection()) {
    const Path path = state.selection()->start().path();
    NodePtr node = state.getNodeAtPath(path);
    // An empty path has no last index to raise, so such a selection, like one whose node cannot be
    // found, keeps the end-of-document target.
    if (node && !path.isEmpty()) {
      const std::optional<Delta> delta = node->delta();
      // A paragraph with children is not treated as empty even without text, because deleting it
      // would take the nested blocks along. A node without a delta does not count either.
      const bool emptyParagraph = node->type() == QLatin1String("paragraph") && !node->hasChildren() && delta &&
                                  delta->toPlainText().isEmpty();
      at = path;
      if (emptyParagraph) {
        // The new blocks take the paragraph's own place: with the caret in an empty block {2} they
        // start at {2}. The paragraph is then named by node rather than by path, since the
        // insertion has taken over its old path.
        transaction.insertNodes(at, blocks);
        transaction.deleteNode(node);
        state.apply(std::move(transaction));
        return;
      }
      // Only the last index moves, so the blocks become siblings at the same depth: a selection in
      // {1, 0} gives {1, 1}, and one in {2} gives {3}.
      at.last() += 1;
    }
  }
  transaction.insertNodes(at, blocks);
  state.apply(std::move(transaction));
}

}  // namespace detail_editor_spike_page

using namespace detail_editor_spike_page;

// Marks transactions that belong to loading a document. `onTransaction` compares against it and
// leaves such a change unreported, so opening a note does not by itself make it count as edited.
const QString EditorSpikePage::loadOrigin = QStringLiteral("load");

// `_controller` is read from `_params` and not from the argument, which has been moved from by
// then. That needs `_params` to be declared before `_controller`, as members are initialised in
// declaration order.
EditorSpikePage::EditorSpikePage(EditorSpikePageParams params, QWidget *parent)
    : QWidget(parent), _params(std::move(params)), _controller(_params.controller) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  setAcceptDrops(true);
  // First load: the demonstration document for a page without note and content.
  try {
    // The demonstration document needs both the id and the content to be missing. A page with an
    // id but no content goes through `documentForNote` instead.
    Json content = !_params.noteId && !_params.content ? seedDocument()
                                                        : documentForNote(_params.content, _params.markdownToDocument);
    setDocument(content, false);
  } catch (const std::exception &error) {
    // A note that cannot be read does not make construction fail: the page exists without a state
    // and shows the error view, which is why other methods test `_state` first.
    showFallback(QString::fromUtf8(error.what()));
  }
  // One call is enough for the page's whole life: the closures look up `_state` and `_editor` when
  // they run, so they follow each rebuild by `setDocument`.
  fillControllerSlots();
  if (_params.settings) connect(_params.settings, &AppSettings::changed, this, &EditorSpikePage::onSettingsChanged);
}

// The editor is taken down here by hand because QWidget deletes its children only after this
// class's members are gone. Left to that, the views would outlive the state, scroll controller and
// focus node they point to.
EditorSpikePage::~EditorSpikePage() {
  dismissNoteFindBar();
  if (_controller) _controller->clearApplyRemote(this);
  tearDownEditor();
}

// Goes by the mode flag or the shape of the content in the parameters. The document in the editor
// cannot tell, since it is in block form for a Markdown note too.
bool EditorSpikePage::isMarkdownNote() const {
  return _params.markdownMode || (_params.content && isMarkdownContentMap(*_params.content));
}

// Gives a null Json when there is no state. Methods that feed the result back into `setDocument`
// check `_state` beforehand, so a page showing the error view is not rebuilt from nothing.
Json EditorSpikePage::contentMap() const { return _state ? _state->document().toJson() : Json(); }

// Needs no rebuild: the shortcut wrappers and the drag and drop handlers read the flag at the
// moment of each event.
void EditorSpikePage::setActive(bool active) { _params.active = active; }

// The flags are stored even when no document is loaded, so the next successful load uses them.
// With a document, the rebuild makes a new `EditorState` from the JSON alone, so the selection and
// the undo history of the old state are not carried over.
void EditorSpikePage::setCheckedLook(bool strikethroughDone, bool dimChecked) {
  if (_params.strikethroughDone == strikethroughDone && _params.dimChecked == dimChecked) return;
  _params.strikethroughDone = strikethroughDone;
  _params.dimChecked = dimChecked;
  if (!_state) return;
  try {
    setDocument(contentMap(), true);
  } catch (const std::exception &error) {
    showFallback(QString::fromUtf8(error.what()));
  }
}

// Takes everything down in reverse order of dependence and may be called repeatedly, as a missing
// state ends it at once. Owner and hooks let go first, then the widgets are deleted, and the state
// they refer to goes last.
void EditorSpikePage::tearDownEditor() {
  if (!_state) return;
  // The owner reads a change it has not read yet while this document is still here.
  if (_controller) _controller->clearReadContent(this);
  // From here on, anything the old state still emits during the teardown no longer reaches
  // `onTransaction` and cannot be reported as an edit.
  disconnect(_state.get(), nullptr, this, nullptr);
  setEditorSlashHooks(*_state, {});
  setPasteImageHook(*_state, {});
  // The controller was given a bare pointer in `setDocument`, so it has to let go of it before the
  // state is destroyed below.
  if (_controller) _controller->releaseEditorState(_state.get());
  delete _body;
  _body = nullptr;
  delete _outline;
  _outline = nullptr;
  // Cleared and not deleted: the editor is either `_body` itself or was handed to the toolbar
  // wrapper that was stored as `_body`.
  _editor = nullptr;
  // These come after the widgets because the editor and the outline were built with raw pointers
  // to the scroll controller, and the editor with one to the focus node.
  _interactions.reset();
  _scroll.reset();
  _focus.reset();
  _state->dispose();
  _state.reset();
}

// Replaces the editor by the error view. Since the teardown leaves `_state` empty,
// `contentSnapshot` then yields nothing, so the broken note cannot be overwritten with an empty
// document.
void EditorSpikePage::showFallback(const QString &why) {
  // The note stays as it is stored: nothing is reported, the page shows the error view.
  qCWarning(lcEditorPage).noquote() << QStringLiteral("Notitie ") + _params.noteId.value_or(QString()) +
                                           QStringLiteral(" kon niet worden geladen: ") + why;
  tearDownEditor();
  // A further failure keeps the view that is already on screen instead of stacking a second one in
  // the layout.
  if (_fallback) return;
  QPointer<EditorSpikePage> self = this;
  _fallback = new AppErrorFallback(
      [self] {
        if (!self) return;
        // Another try on the same content: a repaired note (a remote update) loads.
        try {
          self->setDocument(documentForNote(self->_params.content, self->_params.markdownToDocument), true);
        } catch (const std::exception &error) {
          // A failed retry is only logged. `setDocument` parses the content before it removes the
          // error view, so with unreadable content the view stays for another try.
          qCWarning(lcEditorPage).noquote() << QString::fromUtf8(error.what());
        }
      },
      this);
  layout()->addWidget(_fallback);
}

// Builds the whole editor for the given content. Settings, builders and hooks are gathered first
// because the editor takes them over in one move; what needs the finished editor follows.
// `bumpRev` is false for the first load and true for later ones, so `_docRevision` counts
// replacements of the document.
void EditorSpikePage::setDocument(const Json &content, bool bumpRev) {
  // The find bar was opened on the present editor and state by reference, so it has to go before
  // either is deleted.
  dismissNoteFindBar();
  // Read first: a malformed note raises here, before the current editor is touched.
  Document document = Document::fromJson(normalizeDocument(content));
  tearDownEditor();
  if (_fallback) {
    delete _fallback;
    _fallback = nullptr;
  }
  // The clock may be null. It is passed on as it is here, while the motion code further down falls
  // back to the system clock.
  Clock *clock = _params.clock;
  _state = std::make_unique<EditorState>(std::move(document), clock);
  _state->setEditable(!_params.readOnly);
  if (_controller) {
    _controller->setEditorState(_state.get());
    QPointer<EditorSpikePage> reader = this;
    // The controller may ask after the page is gone; it then gets no snapshot, the same answer as
    // for a page without a document.
    _controller->setReadContent(this, [reader]() -> std::optional<EditorController::ContentSnapshot> {
      return reader ? reader->contentSnapshot() : std::nullopt;
    });
  }
  // The page owns both objects and the editor only receives pointers, so they must exist before
  // the editor and be released after it.
  _scroll = std::make_unique<EditorScrollController>(*_state);
  _focus = std::make_unique<FocusNode>();

  TesselEditorSettings settings;
  settings.editorState = _state.get();
  settings.editorScrollController = _scroll.get();
  settings.focusNode = _focus.get();
  settings.editable = !_params.readOnly;
  settings.autoFocus = !_params.readOnly;
  // Notes mix languages: an Arabic or Hebrew paragraph runs right to left without being marked so.
  settings.textDirectionFromText = true;
  settings.clock = clock;
  // The colours come from the parent's window, and `changeEvent` reads them from the same place.
  // If the two differed, the comparison with `_themeLook` would see a change of theme where there
  // is none.
  const QPalette colors = parentWidget() ? parentWidget()->window()->palette() : palette();
  _themeLook = themeLookOf(colors);
  auto style = std::make_shared<EditorStyle>();
  // A width of 0, as before any layout, counts as wide. At 719 the side padding is 4 and the
  // floating toolbar is left out; at 720 the padding is 32. This is decided once per build:
  // `resizeEvent` does not look at it again.
  const bool narrow = window()->width() > 0 && window()->width() < 720;
  style->padding = QMarginsF(narrow ? 4 : 32, 0, narrow ? 4 : 32, 0);
  style->maxWidth = 960;
  style->textStyleConfiguration.text.setFontFamilies({QString::fromLatin1(noteFontFamily), QStringLiteral("Noto Color Emoji")});
  style->textStyleConfiguration.text.setForeground(colors.color(QPalette::Text));
  style->cursorColor = colors.color(QPalette::Highlight);
  QColor selection = colors.color(QPalette::Text);
  selection.setAlphaF(0.3);
  style->selectionColor = selection;
  // Inline checkboxes, sizes, scripts, link styles and taps; note links open through the page's opener.
  AppSettings *appSettings = _params.settings;
  QPointer<EditorSpikePage> page = this;
  LinkDialogRunner linkDialog = appLinkDialog([page]() -> const AppLocalizations & { return pageTexts(page.data()); });
  SpanDecoratorSettings decorator;
  // Without settings these two callbacks stay unset. With them the raw pointer is read each time a
  // style is asked for, so the settings object has to outlive the editor.
  if (appSettings) {
    decorator.linkStyle = [appSettings] { return appSettings->values().linkStyle; };
    decorator.noteLinkStyle = [appSettings] { return appSettings->values().noteLinkStyle; };
  }
  decorator.openNote = _params.openNote;
  decorator.showExternalLinkEditor = [page, linkDialog](BlockViewContext &, const Selection &) {
    if (page && page->_state) showExternalLinkEditor(page->window(), *page->_state, linkDialog);
  };
  style->textSpanDecorator = tesselTextSpanDecorator(std::move(decorator));
  // Remembers the settings this editor was built with. `onSettingsChanged` builds the same object
  // with the same keys and compares; a key added in only one of the two places would make them
  // differ at every change and rebuild the editor each time.
  _settingsLook = Json::object();
  if (appSettings) {
    const SettingsValues &values = appSettings->values();
    _settingsLook = Json{{"headings", values.headingStyles.toJson()}, {"link", values.linkStyle.toJson()},
                         {"noteLink", values.noteLinkStyle.toJson()}, {"pinned", values.formatBarPinned},
                         {"images", values.showExternalImages}};
  }
  settings.editorStyle = style;

  QPointer<EditorSpikePage> self = this;
  PageBuilderOptions options;
  options.l10n = [self]() -> const AppLocalizations & { return pageTexts(self.data()); };
  options.strikethroughDone = [self] { return self && self->_params.strikethroughDone; };
  options.dimChecked = [self] { return self && self->_params.dimChecked; };
  // The palette is captured by value, so these colours stay as they were at build time. A new
  // theme therefore needs a new editor, which `changeEvent` takes care of.
  options.onSurface = [colors] { return colors.color(QPalette::Text); };
  options.primary = [colors] { return colors.color(QPalette::Highlight); };
  options.outline = [colors] { return colors.color(QPalette::Mid); };
  options.markdown = isMarkdownNote();
  if (appSettings) {
    AppBlockOptions blocks;
    // A plain value and not a callback: a later change of this setting reaches the blocks only
    // through a rebuild, hence the `images` key in `_settingsLook`.
    blocks.allowExternalImages = appSettings->values().showExternalImages;
    blocks.headingStyles = [appSettings] { return appSettings->values().headingStyles; };
    blocks.onSurface = colors.color(QPalette::Text).rgba();
    blocks.l10n = options.l10n;
    options.blockOptions = blocks;
    options.markStyle = [appSettings] { return appSettings->values().markStyle; };
    options.sinkCheckedTodos = [appSettings] { return appSettings->values().sinkCheckedTodos; };
  }
  options.view = [self]() -> QWidget * { return self.data(); };
  options.richBlocks = _params.richBlocks;
  // A message function supplied by the caller is kept; only a missing one is replaced by the
  // page's own `toast`.
  if (!options.richBlocks.showMessage)
    options.richBlocks.showMessage = [self](const QString &text) {
      if (self) self->toast(text);
    };
  // Has to run before the lookup of the `toc` builder and before `withListInteractions`, since
  // both work on the builders in `settings.blockBuilders`.
  pageBlockBuilders(settings, options);
  // A right click shows the editor's items and the table's in one scrolling menu.
  ContextMenuGroups menuGroups = editorContextMenuItems();
  menuGroups << marlTableMenuItems(options.l10n);
  settings.contextMenuBuilder = scrollableContextMenuBuilder(std::move(menuGroups));
  // The table of contents navigates as the outline does: it unfolds what hides the heading first.
  Clock &motionClock = clock ? *clock : Clock::system();
  // Asked at each jump and not stored, so a change of the desktop's motion setting counts at once.
  auto animate = [] { return !MarlowenLogo::animationsDisabled(); };
  auto afterFrame = [page](std::function<void()> step) {
    if (page) page->runAfterFrame(std::move(step));
  };
  // Shared by the table of contents and the outline, so both bring a heading to the top in the
  // same way. It tests the page, editor and state because it may run a frame later, after a
  // rebuild or a close.
  HeadingTopScroller headingTop = [page, timing = &motionClock, animate](const NodePtr &heading) {
    if (page && page->_editor && page->_state) ensureHeadingTop(*page->_editor, *page->_state, *heading, *timing, animate());
  };
  // When no `toc` builder is registered, or it is of another class, the cast gives null and the
  // jump is simply not installed.
  if (auto toc = std::dynamic_pointer_cast<TocBlockComponentBuilder>(settings.blockBuilders.value(QStringLiteral("toc"))))
    toc->jump = [page, afterFrame, headingTop](EditorState &state, const NodePtr &heading) {
      // The list jumps to the heading's block even when that block is not laid out yet.
      if (page) scrollToHeading(state, heading, page->_scroll.get(), afterFrame, headingTop);
    };
  // A right click on a note link opens the note-link menu instead of the editor's context menu.
  if (!isMarkdownNote()) settings.contextMenuBuilder = withNoteLinkMenu(settings.contextMenuBuilder);
  // Ctrl+K and the toolbar's link button open the link dialog.
  settings.commandShortcutEvents = withLinkEditor(
      settings.commandShortcutEvents, [page]() -> QWidget * { return page ? page->window() : nullptr; }, linkDialog);
  // This hook is reached without a page, so it is shared: every `setDocument` replaces it and the
  // last editor built wins. It therefore works on the anchor and the state it is handed, not on
  // this page's own.
  toolbarLinkMenuHook() = [linkDialog](QWidget *anchor, EditorState &editorState, const Selection &, bool) {
    showExternalLinkEditor(anchor ? anchor->window() : nullptr, editorState, linkDialog);
  };
  // The gutter, folding and block drag and drop, through the editor's canvas hooks.
  _interactions = std::make_shared<PageInteractions>(
      *_state, [self]() -> const AppLocalizations & { return pageTexts(self.data()); },
      [self](const QString &text) {
        if (self) self->toast(text);
      });
  withListInteractions(settings.blockBuilders, _interactions);
  // Must happen while `settings` is still here. The editor does not exist yet, which is why the
  // interactions object learns of it separately through `setEditor`.
  _interactions->installHooks(settings);
  if (!isMarkdownNote()) {
    // The command is looked up when the shortcut fires, so an `insertNoteLink` that the controller
    // receives after this build still works. A read-only page gets an empty function.
    settings.characterShortcutEvents.prepend(noteLinkBracketShortcut([self]() -> InsertNoteLink {
      if (!self || self->_params.readOnly || !self->_controller) return {};
      return self->_controller->insertNoteLink;
    }));
  }
  // Appended before the loop that follows, so the find keys are also held back while the page is
  // not active.
  settings.commandShortcutEvents.append(noteFindCommands([self] { return self ? self->_editor : nullptr; }));
  // A hidden tab's page keeps quiet: its keys go on to whoever is visible.
  for (CommandShortcutEventPtr &event : settings.commandShortcutEvents)
    event = onlyWhenActive(event, [self] { return self && self->_params.active; });

  // The settings are moved away here: whatever the editor needs from them must be set above this
  // line. `options` is a separate object and is still used below.
  _editor = new TesselEditor(std::move(settings));
  // Mouse events reach the viewport and not the editor around it, so the filter sits there. It
  // needs no removal, as the viewport is deleted along with the editor.
  if (!isMarkdownNote()) _editor->viewport()->installEventFilter(this);
  _interactions->setEditor(_editor);
  QPalette editorColors = _editor->palette();
  editorColors.setColor(QPalette::Base, colors.color(QPalette::Base));
  editorColors.setColor(QPalette::Window, colors.color(QPalette::Base));
  _editor->setPalette(editorColors);
  _editor->viewport()->setPalette(editorColors);
  _editor->viewport()->setAutoFillBackground(true);
  // The floating toolbar over a selection, unless the format bar is pinned or the window narrow.
  const bool pinned = appSettings ? appSettings->values().formatBarPinned : false;
  // `_body` is what the layout shows and what `tearDownEditor` deletes. In a 700 wide window it is
  // the bare editor, and in a 1000 wide one with the format bar unpinned it is the wrapper that
  // carries the floating toolbar.
  if (narrow || pinned) {
    _body = _editor;
  } else {
    PageToolbarHooks hooks;
    hooks.texts = options.l10n;
    if (appSettings) hooks.markStyle = [appSettings] { return appSettings->values().markStyle; };
    if (_controller && !_params.readOnly) {
      QPointer<EditorController> controller = _controller;
      hooks.insertNoteLink = [controller](EditorState &state, const Selection &selection) {
        if (controller && controller->insertNoteLink) controller->insertNoteLink(state, selection);
      };
    }
    hooks.openNote = _params.openNote;
    hooks.showMarkdownSource = [page](EditorState &state) {
      if (page) page->showMarkdownSource(state);
    };
    _body = editorWithFloatingToolbar(_editor, *_state, *_scroll,
                                      isMarkdownNote() ? buildWorkspaceToolbarItems(hooks)
                                                       : buildEditorToolbarItems(hooks));
  }
  // Uses `options.richBlocks` rather than the page's own parameters, because the copy has its
  // message function filled in. `_state` must already be set, as `acceptsDrops` tests it to decide
  // on the attachment hooks.
  registerEditingHooks(options.richBlocks);
  _body->setParent(this);
  // Both motions of the outline follow the desktop's wish for less motion.
  _outline = new HeadingOutline(*_state, _scroll.get(), afterFrame, motionClock, animate, this);
  _outline->setHeadingTopScroller(headingTop);
  // The cast relies on the constructor having installed a QVBoxLayout. Stretch 1 gives the editor
  // the remaining height.
  static_cast<QVBoxLayout *>(layout())->insertWidget(0, _body, 1);
  // Focus given to the page goes on to the editor. The proxy has to be set again for each new
  // editor, since the previous one is deleted.
  setFocusProxy(_editor);

  // The scope is a direct child of the page and not of `_body`, so it survives rebuilds; the
  // search keeps a second one from being added. Its closures go through the page and so act on
  // whichever document is loaded.
  if (acceptsDrops() && !findChild<AttachmentScope *>(QString(), Qt::FindDirectChildrenOnly)) {
    new AttachmentScope([self] { if (self) self->pickAttachments(); }, [self] { if (self) self->pasteImageFromMenu(); }, this);
  }
  connect(_state.get(), &EditorState::transactionStream, this, &EditorSpikePage::onTransaction);
  // The paragraph the first frame may add is not a change of the note: its transaction says so,
  // so an edit that comes before that frame is still reported.
  EditorState *loaded = _state.get();
  // If another document is loaded before that frame, the pointers no longer match and the step
  // leaves the new document alone.
  runAfterFrame([self, loaded] {
    if (self && self->_state.get() == loaded) self->ensureTrailingParagraph(loadOrigin);
  });
  if (bumpRev) ++_docRevision;
}

bool EditorSpikePage::eventFilter(QObject *watched, QEvent *event) {
  // A right click that put the caret into a note link opens the note-link menu there.
  if (event->type() == QEvent::MouseButtonRelease && _editor && watched == _editor->viewport() && _state) {
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() == Qt::RightButton) {
      std::optional<NoteLinkOpener> opener;
      if (_params.openNote) opener = NoteLinkOpener{_params.openNote};
      // Returning true consumes the release, so the viewport does not handle it as well. When no
      // menu was opened, the event goes on as usual.
      if (openNoteLinkMenuAtCaret(this, *_state, mouse->globalPosition().toPoint(), opener)) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void EditorSpikePage::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // There is no outline while the error view is shown, and resize events can still arrive then.
  if (_outline) _outline->place();
}

// Joins the four colours `setDocument` takes from the palette, giving a text such as
// "#000000#ffffff#3daee9#a0a0a0". A further palette role used there has to be added here too, or a
// change in it alone would not rebuild the editor. `name()` leaves out alpha, so a change of
// transparency only goes unnoticed.
QString EditorSpikePage::themeLookOf(const QPalette &colors) {
  return colors.color(QPalette::Text).name() + colors.color(QPalette::Base).name() +
         colors.color(QPalette::Highlight).name() + colors.color(QPalette::Mid).name();
}

void EditorSpikePage::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::PaletteChange || !_state) return;
  // The editor's blocks took their colours when it was built: another theme builds it again on the
  // same content, after the palette has reached every view (not in the middle of that walk).
  QPointer<EditorSpikePage> self = this;
  QMetaObject::invokeMethod(
      this,
      [self] {
        // The call runs later from the event loop, so the page or its document may have gone in
        // the meantime.
        if (!self || !self->_state) return;
        const QPalette colors = self->parentWidget() ? self->parentWidget()->window()->palette() : self->palette();
        // Several palette events may queue several calls. The first one rebuilds and stores the
        // new look in `_themeLook`; the others find it equal and stop here.
        if (themeLookOf(colors) == self->_themeLook) return;
        try {
          self->setDocument(self->contentMap(), true);
        } catch (const std::exception &error) {
          self->showFallback(QString::fromUtf8(error.what()));
        }
      },
      Qt::QueuedConnection);
}

void EditorSpikePage::onSettingsChanged() {
  if (!_state || !_params.settings) return;
  const SettingsValues &values = _params.settings->values();
  const Json look{{"headings", values.headingStyles.toJson()}, {"link", values.linkStyle.toJson()},
                  {"noteLink", values.noteLinkStyle.toJson()}, {"pinned", values.formatBarPinned},
                  {"images", values.showExternalImages}};
  if (look == _settingsLook) return;
  // New styles or another toolbar: the editor is built again on the same content.
  try {
    setDocument(contentMap(), true);
  } catch (const std::exception &error) {
    showFallback(QString::fromUtf8(error.what()));
  }
}

void EditorSpikePage::showMarkdownSource(EditorState &state) {
  QPointer<EditorSpikePage> self = this;
  EditorState *target = &state;
  // Page and state are passed as arguments and not captured. A coroutine keeps copies of its
  // parameters, but a lambda's captures live in the lambda object, which is a temporary here and
  // gone once this statement ends.
  runDetached(
      [](QPointer<EditorSpikePage> page, EditorState *editorState) -> QCoro::Task<> {
        // The state pointer is only compared, not followed, until it is known to be the one the
        // page still owns.
        if (!page || page->_state.get() != editorState) co_return;
        auto dialog = showMarkdownSourceDialog(page, *editorState);
        co_await std::move(dialog);
      }(self, target),
      lcEditorPage(), QStringLiteral("Markdown-bron"));
}

// Runs the step after the editor's next layout. The update asks for a repaint, so that the step
// does not wait for some other change to the view. Without an editor the step is dropped, not run
// at once.
void EditorSpikePage::runAfterFrame(std::function<void()> step) {
  if (!_editor) return;
  _editor->addPostLayoutCallback(std::move(step));
  _editor->viewport()->update();
}

// Adds an empty paragraph when the last block offers no place for the caret. The origin decides
// how the addition is treated: with `loadOrigin` it passes `onTransaction` unreported. An empty
// document and a read-only page are left as they are.
void EditorSpikePage::ensureTrailingParagraph(const QString &origin) {
  if (!_state || _params.readOnly) return;
  const NodePtr root = _state->document().root();
  if (root->childCount() == 0) return;
  if (!blocksTrailingCursor(root->children().last().get())) return;
  Transaction transaction = _state->transaction();
  transaction.origin = origin;
  // The child count is the index just past the end: after three top-level blocks the paragraph
  // lands at {3}.
  transaction.insertNode(Path{static_cast<int>(root->childCount())}, paragraphNode());
  _state->apply(std::move(transaction), ApplyOptions{false, false}, false, false);
}

void EditorSpikePage::onTransaction(const TransactionEvent &event) {
  // Merged content from elsewhere is marked by its origin: every other transaction is an edit
  // of this page and is reported, however close it lands to a merge.
  if (event.time != TransactionTime::after) return;
  // Any change, merged ones too, may fold or unfold blocks.
  if (_interactions)
    _interactions->refreshVisibility(event.transaction && onlyTextEdits(*event.transaction));
  // Both tests for leaving early need a transaction, so an event that comes without one counts as
  // an edit and is reported.
  if (event.transaction && (event.transaction->origin == Transaction::remoteOrigin ||
                            event.transaction->origin == loadOrigin))
    return;
  // A transaction that only moves the selection changes nothing to save.
  if (event.transaction && event.transaction->operations().empty()) return;
  _lastLocalEditMs = QDateTime::currentMSecsSinceEpoch();
  notifyContentChanged();
  const NodePtr root = _state->document().root();
  if (root->childCount() > 0 && blocksTrailingCursor(root->children().last().get())) {
    QPointer<EditorSpikePage> self = this;
    EditorState *state = _state.get();
    // The paragraph is added after the next frame and not here, where the state is still
    // announcing the transaction being handled. The pointer is compared again because a new
    // document may have been loaded by then.
    runAfterFrame([self, state] {
      if (self && self->_state.get() == state) self->ensureTrailingParagraph();
    });
  }
}

// Gives a function that produces the content in its stored form, or nothing when no document is
// loaded. The work is split so that only the snapshot is taken here, and the returned function
// needs neither `_state` nor the page's parameters when it runs on another thread.
std::optional<std::function<Json()>> EditorSpikePage::contentSnapshot() {
  if (!_state) return std::nullopt;
  // Taken on this thread, cheaply: the blocks' maps are shared, not copied. The JSON (and a
  // Markdown note's text) is written by whoever calls the result, a save's worker as a rule.
  auto root = std::make_shared<const NodeSnapshot>(_state->document().snapshot());
  std::function<Json(const Json &)> toMarkdown;
  if (isMarkdownNote()) {
    // The converter is copied out of the parameters, so the worker does not reach into the page
    // for it. Without one, a Markdown note fails with an error instead of being saved as block
    // JSON.
    toMarkdown = _params.markdownContentOf ? _params.markdownContentOf
                                           : [](const Json &) -> Json { throw std::runtime_error("no Markdown codec"); };
  }
  QPointer<EditorSpikePage> page = this;
  auto report = [page](const QString &error) {
    // On the main thread the result is handled at once, so the message is out before the caller
    // continues. On any other thread it has to travel to the main thread first, because the page
    // is a widget.
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
      if (page) page->snapshotWritten(error);
      return;
    }
    // The application object receives the call since it is there even when the page is not. The
    // page pointer is tested inside the queued step, on the thread where the page is deleted.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [page, error] { if (page) page->snapshotWritten(error); }, Qt::QueuedConnection);
  };
  return [root, toMarkdown, report]() -> Json {
    try {
      Json document = Document::toJson(*root);
      Json content = toMarkdown ? toMarkdown(document) : std::move(document);
      report(QString());
      return content;
    } catch (const std::exception &error) {
      report(QString::fromUtf8(error.what()));
      // The error is reported and then passed on: the page can tell the user, and the caller still
      // learns that there is no content to store.
      throw;
    }
  };
}

// Shows one message per run of failures, and a success starts a new run. For failure, failure,
// success, failure the user sees a message at the first and the fourth, while each failure is
// logged.
void EditorSpikePage::snapshotWritten(const QString &error) {
  if (error.isEmpty()) {
    _formatErrorShown = false;
    return;
  }
  qCDebug(lcEditorPage).noquote() << QStringLiteral("Opslagvorm van notitie ") + _params.noteId.value_or(QString()) +
                                         QStringLiteral(" mislukt: ") + error;
  if (!_formatErrorShown) {
    _formatErrorShown = true;
    toast(pageTexts(this).saveFormatError());
  }
}

void EditorSpikePage::notifyContentChanged() {
  // Only the mark: the owner reads the content when it saves, not at every keystroke.
  if (_params.onChanged) _params.onChanged();
}

// Writes the content straight away on the calling thread. An empty result stands for both a
// missing document and a failed conversion, so a caller must not take it for an empty note.
std::optional<Json> EditorSpikePage::contentToSave() {
  std::optional<std::function<Json()>> snapshot = contentSnapshot();
  if (!snapshot) return std::nullopt;
  try {
    return (*snapshot)();
  } catch (const std::exception &) {
    // Reported by the snapshot itself.
  }
  return std::nullopt;
}

int EditorSpikePage::rewriteCheckedTodos(bool remove) {
  if (!_state || _params.readOnly) return 0;
  const Json current = contentMap();
  const auto [rewritten, count] = remove ? withoutCheckedTodos(current) : withoutCheckmarks(current);
  if (count == 0) return 0;
  setDocument(rewritten, true);
  // Replacing the document is not a transaction, so `onTransaction` does not report it and the
  // mark has to be set here. It comes after `setDocument`, so an owner that reads at once gets the
  // rewritten content.
  notifyContentChanged();
  return count;
}

// Merges into the existing state instead of calling `setDocument`, so the editor is kept. With no
// document loaded it does nothing. `onTransaction` recognises the merge by its origin: it
// refreshes the folding but does not mark the note changed.
QCoro::Task<> EditorSpikePage::applyRemoteContent(Json content) {
  QPointer<EditorSpikePage> self = this;
  if (!_state) co_return;
  // The merge compares block documents, so content in Markdown form has to be decoded first.
  if (isMarkdownContentMap(content)) content = documentForNote(content, _params.markdownToDocument);
  // The merge's transactions carry the remote origin; a failure goes to the caller.
  applyRemoteDocument(*_state, normalizeDocument(content));
  co_return;
}

// The caller's message function takes precedence. Without it, the text appears only on a visible
// page with a clock; otherwise it is dropped.
void EditorSpikePage::toast(const QString &text) {
  if (_params.showMessage) {
    _params.showMessage(text);
    return;
  }
  if (isVisible() && _params.clock) showCenteredFlash(this, text, *_params.clock);
}

// Uploads the files one after another, so the blocks keep the order of the files, and inserts them
// together at the end. A file that fails gets its own message and is skipped: of three files with
// the second failing, two blocks are inserted and the closing message counts 2.
QCoro::Task<> EditorSpikePage::uploadAndInsertAttachments(QList<PageFile> files) {
  QPointer<EditorSpikePage> self = this;
  if (!_params.onUploadAttachment || files.isEmpty()) co_return;
  // A copy in the coroutine's own frame, so the remaining uploads can still run when the page is
  // closed during one of them.
  auto upload = _params.onUploadAttachment;
  const AppLocalizations &texts = pageTexts(this);
  toast(files.size() == 1 ? texts.attAdding() : texts.attAddingN(files.size()));
  QList<NodePtr> blocks;
  for (const PageFile &file : files) {
    try {
      auto uploading = upload(file.bytes, file.name, attachmentMimeForName(file.name));
      const AttachmentUploadResult result = co_await std::move(uploading);
      blocks << Node::fromJson(attachmentBlock(result));
    } catch (const std::exception &error) {
      if (self) self->toast(pageTexts(self.data()).attItemFailed(file.name, humanizeError(error)));
    }
  }
  // After the waits the page may be gone or show the error view. The blocks are then not inserted
  // anywhere, although their files have been uploaded.
  if (blocks.isEmpty() || !self || !self->_state) co_return;
  // Uses the state and the selection as they are now, not as they were when the uploads began:
  // typing goes on meanwhile, and a rebuild may have replaced the state.
  insertBlocksAtSelection(*self->_state, blocks);
  const AppLocalizations &after = pageTexts(self.data());
  self->toast(blocks.size() == 1 ? after.attAdded() : after.attAddedN(blocks.size()));
}

QCoro::Task<> EditorSpikePage::pickAndInsertAttachments() {
  QPointer<EditorSpikePage> self = this;
  if (!_params.onUploadAttachment || !_state) co_return;
  // The page makes its own picker only when none was supplied, and keeps it because the picker
  // must stay alive across the wait below.
  if (!_params.filePicker && !_ownFilePicker) _ownFilePicker = std::make_unique<DialogFilePicker>();
  FilePicker &picker = _params.filePicker ? *_params.filePicker : *_ownFilePicker;
  try {
    std::optional<QList<PickedFile>> picked;
    {
      // The files go where the caret was when the picker opened.
      EditorDialogScope scope(*_state, _editor);
      auto picking = picker.pickFiles(this, true);
      picked = co_await std::move(picking);
      // The page is tested first, as it may have been closed while the dialog was open. The inner
      // block then ends the scope before the uploads start, so it covers the dialog only.
      if (!self || !scope.restoreSelection()) co_return;
    }
    if (!picked) co_return;
    // Entries without bytes are left out. If none remains, `uploadAndInsertAttachments` returns at
    // its own check without a message.
    QList<PageFile> files;
    for (const PickedFile &file : *picked)
      if (file.bytes) files << PageFile{*file.bytes, file.name};
    auto uploading = uploadAndInsertAttachments(std::move(files));
    co_await std::move(uploading);
  } catch (const std::exception &error) {
    if (self) self->toast(pageTexts(self.data()).attPickFailed(humanizeError(error)));
  }
}

// The result tells whether there was a picture to take, not whether its upload succeeded: a failed
// upload shows its own message and still gives true. `silent` suppresses only the message about a
// clipboard without a picture.
QCoro::Task<bool> EditorSpikePage::pasteClipboardImage(bool silent) {
  if (!_params.onUploadAttachment) co_return false;
  const std::optional<ClipboardImage> image = readClipboardImage();
  if (!image) {
    if (!silent) toast(pageTexts(this).noImageClipboard());
    co_return false;
  }
  // The clipboard has no file name, so one is made up from the image's extension: "png" gives
  // "plakplaatje.png". The MIME type is later derived from that name.
  auto uploading = uploadAndInsertAttachments({PageFile{image->bytes, QStringLiteral("plakplaatje.") + image->ext}});
  co_await std::move(uploading);
  co_return true;
}

void EditorSpikePage::pickAttachments() {
  runDetached(pickAndInsertAttachments(), lcEditorPage(), QStringLiteral("Bijlagen kiezen"));
}

void EditorSpikePage::pasteImageFromMenu() {
  // As in `showMarkdownSource`, the page is passed as an argument so that it lives in the
  // coroutine and not in the temporary lambda.
  runDetached(
      [](QPointer<EditorSpikePage> page) -> QCoro::Task<> {
        if (page) co_await page->pasteClipboardImage(false);
      }(this),
      lcEditorPage(), QStringLiteral("Afbeelding plakken"));
}

QCoro::Task<> EditorSpikePage::dropFiles(QList<QPair<QString, std::optional<QByteArray>>> items) {
  QPointer<EditorSpikePage> self = this;
  if (!_params.onUploadAttachment || items.isEmpty()) co_return;
  QList<PageFile> files;
  for (const auto &[path, data] : items) {
    PageFile file;
    // Keeps the part after the last slash: "/tmp/foto.jpg" has it at 4 and gives "foto.jpg".
    // Without a slash the search gives -1, so the cut starts at 0 and the whole text is the name.
    file.name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // Bytes that come with the item are used as they are; the file is read from disk only when
    // there are none, which is the case for items from `dropEvent`.
    if (data) {
      file.bytes = *data;
    } else {
      QFile source(path);
      if (!source.open(QIODevice::ReadOnly)) {
        // An unreadable file is reported and skipped, and the others still go on. Using `this` is
        // fine in this loop because nothing has been awaited yet.
        toast(pageTexts(this).fileReadFailed(source.errorString()));
        continue;
      }
      file.bytes = source.readAll();
    }
    files << file;
  }
  auto uploading = uploadAndInsertAttachments(std::move(files));
  co_await std::move(uploading);
}

// Besides drops, this decides whether `setDocument` adds the `AttachmentScope` and whether the
// attachment and paste hooks are registered, so the three stay in agreement. It is false until
// `_state` exists.
bool EditorSpikePage::acceptsDrops() const {
  return !_params.readOnly && _params.onUploadAttachment && _state != nullptr;
}

void EditorSpikePage::dragEnterEvent(QDragEnterEvent *event) {
  if (!acceptsDrops() || !_params.active || !event->mimeData()->hasUrls()) return;
  // Qt delivers the later move and drop events only to a widget that accepted the enter event.
  event->acceptProposedAction();
  _dragHovering = true;
  if (!_dropHint) {
    auto *hint = new QLabel(QStringLiteral("Laat los om als bijlage toe te voegen"), this);
    hint->setAlignment(Qt::AlignCenter);
    // The label covers the whole page, so it must let mouse events through to what lies beneath.
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    QColor wash = palette().color(QPalette::Highlight);
    wash.setAlphaF(0.08);
    // The colour is written with its alpha: 0.08 of 255 is about 20, so the text starts with
    // "#14". The plain form of `name()` would drop it and the label would hide the note.
    hint->setStyleSheet(QStringLiteral("background: %1; font-weight: 600;").arg(wash.name(QColor::HexArgb)));
    _dropHint = hint;
  }
  // The label is made once and reused, so its size is set at each enter in case the page was
  // resized in between.
  _dropHint->setGeometry(rect());
  _dropHint->show();
  _dropHint->raise();
}

void EditorSpikePage::dragLeaveEvent(QDragLeaveEvent *) {
  _dragHovering = false;
  if (_dropHint) _dropHint->hide();
}

void EditorSpikePage::dropEvent(QDropEvent *event) {
  // The hint is cleared before any check, so it also disappears when the drop is then refused.
  _dragHovering = false;
  if (_dropHint) _dropHint->hide();
  if (!acceptsDrops() || !_params.active) return;
  QList<QPair<QString, std::optional<QByteArray>>> items;
  // Links to anything but local files are left out. If nothing remains, `dropFiles` returns at
  // once.
  for (const QUrl &url : event->mimeData()->urls())
    if (url.isLocalFile()) items.append({url.toLocalFile(), std::nullopt});
  event->acceptProposedAction();
  runDetached(dropFiles(std::move(items)), lcEditorPage(), QStringLiteral("Bijlagen toevoegen"));
}

// Shows the block document as it stands in the editor, also for a Markdown note, whose stored form
// differs. `exec` keeps this method waiting until the dialog closes, so the dialog can live on the
// stack.
void EditorSpikePage::showDocumentJson() {
  if (!_state) return;
  QDialog dialog(this);
  dialog.setWindowTitle(QStringLiteral("Datamodel (JSON)"));
  auto *layout = new QVBoxLayout(&dialog);
  auto *text = new QPlainTextEdit(&dialog);
  text->setReadOnly(true);
  QFont mono(QStringLiteral("JetBrains Mono"), 12);
  text->setFont(mono);
  text->setPlainText(fromStd(contentMap().dump(2)));
  text->setMinimumWidth(560);
  layout->addWidget(text);
  auto *buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(QStringLiteral("Sluiten"), QDialogButtonBox::AcceptRole);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  dialog.exec();
}

void EditorSpikePage::fillControllerSlots() {
  EditorController *controller = _controller;
  if (!controller) return;
  QPointer<EditorSpikePage> self = this;
  // The page registers itself as the owner of this slot, and the destructor clears it with the
  // same pointer. The capture is usable throughout the wait only as long as the controller keeps
  // the closure.
  controller->setApplyRemote(this, [self](Json content) -> QCoro::Task<> {
    if (!self) co_return;
    auto merging = self->applyRemoteContent(std::move(content));
    co_await std::move(merging);
  });
  controller->undo = [self] {
    if (self && self->_state) self->_state->undoManager().undo();
  };
  controller->redo = [self] {
    if (self && self->_state) self->_state->undoManager().redo();
  };
  // Testing `_editor` is enough to use `_state` as well: the state is created before the editor
  // and released after `_editor` has been cleared.
  controller->find = [self] {
    if (self && self->_editor) showNoteFindBar(*self->_editor, *self->_state);
  };
  controller->findReplace = [self] {
    if (self && self->_editor) showNoteFindBar(*self->_editor, *self->_state, QString(), true);
  };
  // Text of only spaces opens nothing. A hidden page is passed over as well, so the bar does not
  // open on a note that is out of view.
  controller->openFindWith = [self](const QString &text) {
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty() && self && self->_editor && self->isVisible())
      showNoteFindBar(*self->_editor, *self->_state, trimmed);
  };
  controller->showDocumentJson = [self] {
    if (self) self->showDocumentJson();
  };
  controller->insertEmoji = [self] {
    if (!self || !self->_state || !self->_editor || self->_params.readOnly) return;
    runDetached(pickAndInsertEmoji(*self->_state, self->_editor), lcEditorPage(), QStringLiteral("emoji"));
  };
  controller->pickAndInsertAttachments = [self] {
    if (self && !self->_params.readOnly) self->pickAttachments();
  };
  controller->clearCheckedTodos = [self]() -> QCoro::Task<int> { co_return self ? self->rewriteCheckedTodos(true) : 0; };
  controller->resetCheckedTodos = [self]() -> QCoro::Task<int> { co_return self ? self->rewriteCheckedTodos(false) : 0; };
  // Focus is set after the next frame, and visibility is tested only then, since the page may have
  // been hidden while waiting.
  controller->focus = [self] {
    if (!self || self->_params.readOnly) return;
    self->runAfterFrame([self] {
      if (self && self->_editor && self->isVisible()) self->_editor->setFocus();
    });
  };
  controller->blur = [self] {
    if (self && !self->_params.readOnly && self->_editor && self->_editor->hasFocus()) self->_editor->clearFocus();
  };
}

// Runs for every new document, because the hooks are attached to its state; `tearDownEditor`
// empties them again. The closures still test the page, as a menu or a dialog may call them late.
void EditorSpikePage::registerEditingHooks(const RichBlockServices &services) {
  // One shared value for all pages: the page that built its editor last is the one it points to.
  activeEditorContext() = this;
  QPointer<EditorSpikePage> self = this;
  EditorSlashHooks hooks;
  // Math, location and diagram entries insert through their own commands, with their dialogs over this page.
  for (const RichBlockInsert &entry : richBlockInserts(services)) {
    // Attachments are left to the `pickAttachments` hook below, which is set only where files can
    // be added.
    if (QLatin1String(entry.type) == QLatin1String("attachment")) continue;
    // `insert` is copied out of the entry because the hook outlives the loop. The widget passed by
    // the caller is ignored, and the page serves as the parent.
    hooks.blockInserters.insert(QString::fromLatin1(entry.type), [self, insert = entry.insert](EditorState &state, QWidget *) {
      if (self) insert(state, self.data());
    });
  }
  hooks.insertNoteLink = [self](EditorState &state, const Selection &selection) {
    if (self && !self->_params.readOnly && self->_controller && self->_controller->insertNoteLink)
      self->_controller->insertNoteLink(state, selection);
  };
  // Attachments only where files can be added (the page's `AttachmentScope`).
  if (acceptsDrops()) {
    hooks.pickAttachments = [self] {
      if (self) self->pickAttachments();
    };
    hooks.pasteImage = [self] {
      if (self) self->pasteImageFromMenu();
    };
    // Ctrl+V with a picture and no text attaches the picture.
    setPasteImageHook(*_state, [self](bool silent) -> QCoro::Task<bool> {
      if (!self) co_return false;
      co_return co_await self->pasteClipboardImage(silent);
    });
  }
  setEditorSlashHooks(*_state, std::move(hooks));
}

// Connects a page to its session without either knowing the other's class in detail. Without
// settings, the three look flags keep the defaults of the parameter type.
EditorSpikePageParams sessionPageParams(NoteSession &session, Clock &clock, AppSettings *settings,
                                        std::function<void(const QString &noteId, bool newTab)> openNote,
                                        RichBlockServices richBlocks) {
  EditorSpikePageParams params;
  params.settings = settings;
  params.openNote = std::move(openNote);
  if (settings) {
    params.strikethroughDone = settings->values().strikethroughDone;
    params.dimChecked = settings->values().dimChecked;
    params.showExternalImages = settings->values().showExternalImages;
  }
  params.richBlocks = std::move(richBlocks);
  // Copied after `richBlocks` has been moved into the parameters, as the argument is no longer
  // usable. Without an upload service, `onUploadAttachment` stays empty, and `acceptsDrops` and
  // the upload methods then turn attachments away.
  if (auto upload = params.richBlocks.uploadAttachment) {
    params.onUploadAttachment = [upload](QByteArray bytes, QString fileName, QString mime) -> QCoro::Task<AttachmentUploadResult> {
      const UploadedAttachment stored = co_await upload(std::move(bytes), std::move(fileName), std::move(mime));
      // The fields are matched by position, so a change of order in `AttachmentUploadResult` has
      // to be followed here.
      co_return AttachmentUploadResult{stored.storagePath, stored.mime, stored.fileName, stored.sizeBytes, stored.hash};
    };
  }
  params.noteId = session.meta().id;
  // Pending content takes precedence over the session's regular content, so a page built while
  // some is waiting opens with it.
  params.content = session.pendingContent().value_or(session.content());
  // The page reports changes through a guarded pointer, so an edit that arrives after the session
  // is gone is ignored.
  QPointer<NoteSession> target = &session;
  params.onChanged = [target] {
    if (target) target->onEditorChanged();
  };
  params.controller = &session.controller();
  params.clock = &clock;
  // A Markdown note is edited as its decoded document and saved as Markdown again.
  params.markdownToDocument = [](const QString &markdown) -> std::optional<Json> { return MdNoteCodec::decode(markdown); };
  params.markdownContentOf = [](const Json &document) { return contentFromDocument(document); };
  return params;
}

// The parent deletes the page in the usual Qt way; with a null parent that falls to the caller.
EditorSpikePage *buildSessionPage(NoteSession &session, Clock &clock, QWidget *parent, AppSettings *settings,
                                  std::function<void(const QString &noteId, bool newTab)> openNote,
                                  RichBlockServices richBlocks) {
  return new EditorSpikePage(sessionPageParams(session, clock, settings, std::move(openNote), std::move(richBlocks)),
                             parent);
}
