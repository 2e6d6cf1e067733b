#include "app/page/editor_page.h"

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
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QShowEvent>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/widgets/app_error_fallback.h"
#include "app/blocks/attachment_scope.h"
#include "app/convert/block_shapes.h"
#include "app/blocks/marl_table_commands.h"
#include "app/convert/md_note_codec.h"
#include "app/convert/md_note_content.h"
#include "app/data/apply_remote_document.h"
#include "app/data/local/background.h"
#include "app/data/humanize_error.h"
#include "app/editing/note_find_bar.h"
#include "app/editing/note_link_menu.h"
#include "app/blocks/toc_block.h"
#include "app/editing/block_toolbar_items.h"
#include "app/editing/rich_clipboard.h"
#include "app/editing/slash_menu_items.h"
#include "app/editing/span_decorator.h"
#include "app/editing/checked_todos.h"
#include "app/widgets/editor_dialog_scope.h"
#include "app/note_session/editor_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/note_session/note_session.h"
#include "app/blocks/rich_block_types.h"
#include "app/platform/file_picker.h"
#include "app/page/block_gutter.h"
#include "app/page/block_folding.h"
#include "app/page/heading_outline.h"
#include "app/widgets/marlowen_logo.h"
#include "app/page/page_toolbar.h"
#include "app/convert/markdown_source_dialog.h"
#include "app/editing/link_editor.h"
#include "app/editing/mark_highlighter.h"
#include "app/settings/text_styles.h"
#include "app/settings/app_settings.h"
#include "engine/editor/toolbar/items/hooked_toolbar_items.h"
#include "app/page/note_document.h"
#include "app/page/remote_content.h"
#include "app/page/page_builders.h"
#include "app/theme/app_fonts.h"
#include "app/widgets/section_splitter.h"
#include "app/widgets/shell_dialogs.h"
#include "app/l10n/localization_scope.h"
#include "engine/core/document/document.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/editor_component/service/focus_node.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"
#include "engine/editor_state/editor_view_bridge.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scrollable_positioned_list.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

Q_LOGGING_CATEGORY(lcEditorPage, "editor", QtWarningMsg)

const QString EditorPage::loadOrigin = QStringLiteral("load");

namespace detail_editor_page {

// What a finished reading gave; none when it gave nothing or failed (a rest the reader refused).
template <class T>
T takenResult(QFuture<T> &read) {
  try {
    if (read.resultCount() > 0) return read.takeResult();
  } catch (const std::exception &) {
  }
  return T();
}

// Taken out of the future on a worker once it is read: whoever lets go of the future last would
// otherwise free a long note's blocks, the window's thread as a rule.
template <class T>
void releaseReading(std::optional<QFuture<T>> reading) {
  if (!reading) return;
  QThreadPool::globalInstance()->start([read = std::move(*reading)]() mutable {
    read.waitForFinished();
    takenResult(read);
  });
}

// The settings the editor is built with: when one of them changes, the editor is built again.
// The preview and map settings are among them: whether an attachment shows its preview, and a
// place card its map, is decided as the block is laid out.
Json settingsLookOf(const SettingsValues &values) {
  return Json{{"headings", values.headingStyles.toJson()}, {"link", values.linkStyle.toJson()},
              {"noteLink", values.noteLinkStyle.toJson()}, {"pinned", values.formatBarPinned},
              {"images", values.showExternalImages},
              {"attachmentPreview", toStd(attachmentPreviewName(values.attachmentPreview))},
              {"locationMap", values.locationMap}};
}

}  // namespace detail_editor_page

EditorPage::EditorPage(EditorPageParams params, QWidget *parent)
    : QWidget(parent), _params(std::move(params)), _controller(_params.controller) {
  auto *layout = new QVBoxLayout(this);
  // The editor keeps a little room above it and more below its last line.
  layout->setContentsMargins(0, 6, 0, 16);
  setAcceptDrops(true);
  // First load: the demonstration document for a page without note and content.
  try {
    if (!_params.noteId && !_params.content && !_params.newestContent)
      setDocument(seedDocument(), false);
    else
      setDocument([this] { return currentNoteDocument(); }, false);
  } catch (const std::exception &error) {
    showFallback(QString::fromUtf8(error.what()));
  }
  if (_rest) {
    _restState = _state.get();
    // The page's own watcher: a page gone first never joins, and lets the rest go.
    auto *watcher = new QFutureWatcher<std::shared_ptr<Document>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this] { readRestHeadings(); });
    watcher->setFuture(*_rest);
  }
  fillControllerSlots();
  if (_params.settings) connect(_params.settings, &AppSettings::changed, this, &EditorPage::onSettingsChanged);
}

EditorPage::~EditorPage() {
  dismissNoteFindBar();
  if (_controller) _controller->clearApplyRemote(this);
  // The session reads the page's last change as the editor goes, the rest joined first.
  tearDownEditor();
  detail_editor_page::releaseReading(std::exchange(_rest, std::nullopt));
  detail_editor_page::releaseReading(std::exchange(_restHeadings, std::nullopt));
}

bool EditorPage::isMarkdownNote() const {
  return _params.markdownMode || _markdownContent;
}

Document EditorPage::currentNoteDocument() {
  // A document built from the stored text is never a Markdown note's; taking it first lets the
  // page show the note before the session has read its content map.
  if (_params.builtDocument)
    if (std::shared_ptr<Document> built = _params.builtDocument()) {
      _markdownContent = false;
      if (_params.restOfNote) _rest = _params.restOfNote();
      _firstScreenCount = built->root()->childCount();
      return std::move(*built);
    }
  std::shared_ptr<const Json> newest;
  if (_params.newestContent) {
    newest = _params.newestContent();
    if (!newest) throw std::runtime_error("the note is no longer open");
  }
  const Json *content = newest ? newest.get() : _params.content ? &*_params.content : nullptr;
  _markdownContent = content && isMarkdownContentMap(*content);
  return noteDocument(content, _params.markdownToDocument);
}

void EditorPage::readRestHeadings() {
  if (!_rest) return;
  QFuture<std::shared_ptr<Document>> rest = *std::exchange(_rest, std::nullopt);
  // Read where the blocks are not shared yet: the join then takes the outline's headings as they are.
  // The join appends the rest after the blocks shown now: its snapshot runs are made for there too,
  // so the first save after the join does not walk every block on this thread.
  const qsizetype joinAt = _state ? _state->document().root()->childCount() : -1;
  _restHeadings = QtConcurrent::run([document = detail_editor_page::takenResult(rest), joinAt]() mutable {
    RestOfNote arrived{std::move(document), {}, {}, {}};
    if (!arrived.document) return arrived;
    arrived.headings = documentHeadings(*arrived.document->root());
    const QList<NodePtr> blocks = arrived.document->root()->children();
    arrived.blocks = QList<NodePtr>(blocks.cbegin(), blocks.cend());
    if (joinAt >= 0) arrived.runs = std::make_shared<PreparedSnapshotRuns>(Node::prepareSnapshotRuns(arrived.blocks, joinAt));
    return arrived;
  });
  auto *watcher = new QFutureWatcher<RestOfNote>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
    watcher->deleteLater();
    joinRestOfNote();
  });
  watcher->setFuture(*_restHeadings);
}

void EditorPage::joinRestOfNote() {
  if (!_rest && !_restHeadings) return;
  // Waits only when the whole note is asked for before its rest was read (the tab closed at once);
  // a rest read only now joins without its headings read ahead.
  RestOfNote arrived;
  if (_restHeadings) {
    QFuture<RestOfNote> read = *std::exchange(_restHeadings, std::nullopt);
    read.waitForFinished();
    arrived = detail_editor_page::takenResult(read);
  } else {
    QFuture<std::shared_ptr<Document>> read = *std::exchange(_rest, std::nullopt);
    read.waitForFinished();
    arrived.document = detail_editor_page::takenResult(read);
  }
  const std::shared_ptr<Document> &restDocument = arrived.document;
  if (!_state || _state.get() != _restState) {
    releaseInBackground(std::move(arrived));
    return;
  }
  QList<NodePtr> blocks;
  try {
    if (restDocument) {
      // The blocks after the first screen, which the insert moves over from their document.
      blocks = arrived.blocks.isEmpty() ? restDocument->root()->children() : std::exchange(arrived.blocks, {});
      if (_outline) _outline->offerHeadingsOf(blocks, std::exchange(arrived.headings, {}));
    } else {
      // The text reader refused the rest: the content map's reading decides, as for any such note.
      const std::shared_ptr<const Json> saved = _params.savedContent ? _params.savedContent() : nullptr;
      if (!saved) throw std::runtime_error("the note was not read");
      blocks = documentFromContent(*saved).root()->takeChildren(_firstScreenCount);
    }
  } catch (const std::exception &error) {
    // Only a part of the note is here: it is never taken as the note, and no longer edited.
    qCWarning(lcEditorPage).noquote() << QStringLiteral("Rest van notitie ") + _params.noteId.value_or(QString()) +
                                             QStringLiteral(" niet gelezen: ") + QString::fromUtf8(error.what());
    _restUnread = true;
    _state->setEditable(false);
    releaseInBackground(std::move(arrived));
    return;
  }
  Transaction transaction = _state->transaction();
  transaction.origin = loadOrigin;
  transaction.insertNodes(Path{int(_state->document().root()->childCount())}, blocks, false);
  _state->apply(std::move(transaction), ApplyOptions{false, false}, false, false);
  // Runs made for other blocks (a block added or removed before the join) go with the rest.
  if (arrived.runs) _state->document().root()->adoptSnapshotRuns(*arrived.runs);
  releaseInBackground(std::move(arrived));
  ensureTrailingParagraph(loadOrigin);
  // The insert's list of the blocks goes on a worker once the change is handed on (the queued
  // stream's turn comes first): letting go of its references here would wait on each block.
  QMetaObject::invokeMethod(
      qApp, [blocks = std::move(blocks)]() mutable { releaseInBackground(std::move(blocks)); }, Qt::QueuedConnection);
}

Json EditorPage::contentMap() {
  joinRestOfNote();
  return _state ? _state->document().toJson() : Json();
}

void EditorPage::setActive(bool active) { _params.active = active; }

void EditorPage::setCheckedLook(bool strikethroughDone, bool dimChecked) {
  if (_params.strikethroughDone == strikethroughDone && _params.dimChecked == dimChecked) return;
  _params.strikethroughDone = strikethroughDone;
  _params.dimChecked = dimChecked;
  joinRestOfNote();
  if (!_state || _restUnread) return;
  rebuildOnSameContent();
}

void EditorPage::rebuildOnSameContent() {
  // The find bar stands over the editor about to go: it opens again over the new one as it was.
  const NoteFindBar *bar = openNoteFindBar();
  const std::optional<NoteFindBarKept> kept =
      bar && _state && &bar->editorState() == _state.get() ? std::optional(bar->kept()) : std::nullopt;
  try {
    setDocument(contentMap(), true);
  } catch (const std::exception &error) {
    showFallback(QString::fromUtf8(error.what()));
    return;
  }
  if (kept && _editor && _state) reopenNoteFindBar(*_editor, *_state, *kept);
}

void EditorPage::tearDownEditor() {
  if (!_state) return;
  // The owner reads a change it has not read yet while this document is still here.
  if (_controller) _controller->clearReadContent(this);
  disconnect(_state.get(), nullptr, this, nullptr);
  setEditorSlashHooks(*_state, {});
  setPasteImageHook(*_state, {});
  if (_controller) _controller->releaseEditorState(_state.get());
  delete _body;
  _body = nullptr;
  // The outline refers to every heading of the note: those references go with the blocks.
  QList<QList<NodePtr>> headings = _outline ? _outline->takeHeadingLists() : QList<QList<NodePtr>>();
  delete _outline;
  _outline = nullptr;
  _editor = nullptr;
  _interactions.reset();
  _scroll.reset();
  _focus.reset();
  // A long note's blocks take a while to walk and free: a worker does it while the window goes on
  // (the views, whose listeners the blocks held, are gone already). One task: each start of one
  // may wait on the pool's lock.
  Document document = std::exchange(_state->document(), Document::blank());
  _state->dispose();
  _state.reset();
  releaseInBackground(std::pair(std::move(document), std::move(headings)));
}

void EditorPage::showFallback(const QString &why) {
  // The note stays as it is stored: nothing is reported, the page shows the error view.
  qCWarning(lcEditorPage).noquote() << QStringLiteral("Notitie ") + _params.noteId.value_or(QString()) +
                                           QStringLiteral(" kon niet worden geladen: ") + why;
  tearDownEditor();
  if (_fallback) return;
  QPointer<EditorPage> self = this;
  _fallback = new AppErrorFallback(
      [self] {
        if (!self) return;
        // Another try on the note as it is now: what was typed before a failed rebuild, a repaired
        // version from elsewhere.
        try {
          EditorPage *page = self.data();
          page->setDocument([page] { return page->currentNoteDocument(); }, true);
        } catch (const std::exception &error) {
          qCWarning(lcEditorPage).noquote() << QString::fromUtf8(error.what());
        }
      },
      this);
  layout()->addWidget(_fallback);
}

void EditorPage::setDocument(const Json &content, bool bumpRev) {
  setDocument([&content] { return documentFromContent(content); }, bumpRev);
}

void EditorPage::setDocument(const std::function<Document()> &read, bool bumpRev) {
  dismissNoteFindBar();
  // Read first: a malformed note raises here, before the current editor is touched.
  Document document = read();
  tearDownEditor();
  if (_fallback) {
    delete _fallback;
    _fallback = nullptr;
  }
  Clock *clock = _params.clock;
  _state = std::make_unique<EditorState>(std::move(document), clock);
  _state->setEditable(!_params.readOnly && !_restUnread);
  if (_controller) {
    _controller->setEditorState(_state.get());
    QPointer<EditorPage> reader = this;
    _controller->setReadContent(this, [reader]() -> std::optional<EditorController::ContentSnapshot> {
      return reader ? reader->contentSnapshot() : std::nullopt;
    });
  }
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
  const QPalette colors = parentWidget() ? parentWidget()->window()->palette() : palette();
  _themeLook = themeLookOf(colors);
  auto style = std::make_shared<EditorStyle>();
  _style = style;
  _narrow = narrowWindow();
  style->padding = sidePadding(_narrow);
  style->maxWidth = 960;
  style->textStyleConfiguration.text.setFontFamilies({QString::fromLatin1(noteFontFamily), QStringLiteral("Noto Color Emoji")});
  style->textStyleConfiguration.text.setForeground(colors.color(QPalette::Text));
  style->cursorColor = colors.color(QPalette::Highlight);
  QColor selection = colors.color(QPalette::Text);
  selection.setAlphaF(0.3);
  style->selectionColor = selection;
  // Links in the accent colour; inline code in the code face on the highest surface container, its
  // ligatures off so that every character shows as typed (scripts that need shaping keep it).
  QTextCharFormat link;
  link.setForeground(colors.color(QPalette::Link));
  link.setFontUnderline(true);
  style->textStyleConfiguration.href = link;
  QTextCharFormat code;
  code.setFontFamilies({QString::fromLatin1(monoFontFamily)});
  code.setProperty(QTextFormat::FontPixelSize, 14);
  code.setFontStyleStrategy(QFont::PreferNoShaping);
  code.setBackground(colors.color(QPalette::Midlight));
  style->textStyleConfiguration.code = code;
  // Inline checkboxes, sizes, scripts, link styles and taps; note links open through the page's opener.
  AppSettings *appSettings = _params.settings;
  QPointer<EditorPage> page = this;
  LinkDialogRunner linkDialog = appLinkDialog([page]() -> const AppLocalizations & { return viewTexts(page.data()); });
  SpanDecoratorSettings decorator;
  if (appSettings) {
    decorator.linkStyle = [appSettings] { return appSettings->values().linkStyle; };
    decorator.noteLinkStyle = [appSettings] { return appSettings->values().noteLinkStyle; };
  }
  decorator.openNote = _params.openNote;
  decorator.showExternalLinkEditor = [page, linkDialog](BlockViewContext &, const Selection &) {
    if (page && page->_state) showExternalLinkEditor(page->window(), *page->_state, linkDialog);
  };
  style->textSpanDecorator = tesselTextSpanDecorator(std::move(decorator));
  _settingsLook = appSettings ? detail_editor_page::settingsLookOf(appSettings->values()) : Json::object();
  settings.editorStyle = style;

  QPointer<EditorPage> self = this;
  PageBuilderOptions options;
  options.l10n = [self]() -> const AppLocalizations & { return viewTexts(self.data()); };
  options.strikethroughDone = [self] { return self && self->_params.strikethroughDone; };
  options.dimChecked = [self] { return self && self->_params.dimChecked; };
  options.onSurface = [colors] { return colors.color(QPalette::Text); };
  options.primary = [colors] { return colors.color(QPalette::Highlight); };
  options.outline = [colors] { return colors.color(QPalette::Dark); };
  options.markdown = isMarkdownNote();
  if (appSettings) {
    AppBlockOptions blocks;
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
  // A block's own actions button opens the menu its drag handle opens.
  options.richBlocks.openBlockMenu = [self](const NodePtr &node, const QPointF &at) {
    if (self && self->_interactions) self->_interactions->openBlockMenu(node, at);
  };
  if (!options.richBlocks.showMessage)
    options.richBlocks.showMessage = [self](const QString &text) {
      if (self) self->toast(text);
    };
  pageBlockBuilders(settings, options);
  // A right click shows the editor's items and the table's in one scrolling menu.
  ContextMenuGroups menuGroups = editorContextMenuItems();
  menuGroups << marlTableMenuItems(options.l10n);
  settings.contextMenuBuilder = scrollableContextMenuBuilder(std::move(menuGroups));
  // The table of contents navigates as the outline does: it unfolds what hides the heading first.
  Clock &motionClock = clock ? *clock : Clock::system();
  auto animate = [] { return !MarlowenLogo::animationsDisabled(); };
  auto afterFrame = [page](std::function<void()> step) {
    if (page) page->runAfterFrame(std::move(step));
  };
  HeadingTopScroller headingTop = [page, timing = &motionClock, animate](const NodePtr &heading) {
    if (page && page->_editor && page->_state) ensureHeadingTop(*page->_editor, *page->_state, *heading, *timing, animate());
  };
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
  toolbarLinkMenuHook() = [linkDialog](QWidget *anchor, EditorState &editorState, const Selection &, bool) {
    showExternalLinkEditor(anchor ? anchor->window() : nullptr, editorState, linkDialog);
  };
  // The gutter, folding and block drag and drop, through the editor's canvas hooks.
  _interactions = std::make_shared<PageInteractions>(
      *_state, [self]() -> const AppLocalizations & { return viewTexts(self.data()); },
      [self](const QString &text) {
        if (self) self->toast(text);
      });
  withListInteractions(settings.blockBuilders, _interactions);
  _interactions->installHooks(settings);
  if (!isMarkdownNote()) {
    settings.characterShortcutEvents.prepend(noteLinkBracketShortcut([self]() -> InsertNoteLink {
      if (!self || self->_params.readOnly || !self->_controller) return {};
      return self->_controller->insertNoteLink;
    }));
  }
  settings.commandShortcutEvents.append(noteFindCommands([self] { return self ? self->_editor : nullptr; }));
  // A hidden tab's page keeps quiet: its keys go on to whoever is visible.
  for (CommandShortcutEventPtr &event : settings.commandShortcutEvents)
    event = onlyWhenActive(event, [self] { return self && self->_params.active; });

  _editor = new TesselEditor(std::move(settings));
  _editor->viewport()->installEventFilter(this);
  _interactions->setEditor(_editor);
  QPalette editorColors = _editor->palette();
  editorColors.setColor(QPalette::Base, colors.color(QPalette::Base));
  editorColors.setColor(QPalette::Window, colors.color(QPalette::Base));
  _editor->setPalette(editorColors);
  _editor->viewport()->setPalette(editorColors);
  _editor->viewport()->setAutoFillBackground(true);
  // The floating toolbar over a selection, unless the format bar is pinned or the window narrow;
  // it comes and goes with the window's width.
  _wrapInToolbar = nullptr;
  const bool pinned = appSettings ? appSettings->values().formatBarPinned : false;
  if (!pinned) {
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
    ToolbarItems items = isMarkdownNote() ? buildWorkspaceToolbarItems(hooks) : buildEditorToolbarItems(hooks);
    _wrapInToolbar = [page, items] {
      return editorWithFloatingToolbar(page->_editor, *page->_state, *page->_scroll, items);
    };
  }
  _body = _wrapInToolbar && !_narrow ? _wrapInToolbar() : _editor;
  registerEditingHooks(options.richBlocks);
  _body->setParent(this);
  // Both motions of the outline follow the desktop's wish for less motion.
  _outline = new HeadingOutline(*_state, _scroll.get(), afterFrame, motionClock, animate, this);
  _outline->setHeadingTopScroller(headingTop);
  static_cast<QVBoxLayout *>(layout())->insertWidget(0, _body, 1);
  setFocusProxy(_editor);

  if (acceptsDrops() && !findChild<AttachmentScope *>(QString(), Qt::FindDirectChildrenOnly)) {
    new AttachmentScope([self] { if (self) self->pickAttachments(); }, [self] { if (self) self->pasteImageFromMenu(); }, this);
  }
  EditorState *loaded = _state.get();
  connect(_state.get(), &EditorState::transactionStream, this, &EditorPage::onTransaction);
  connect(_state.get(), &EditorState::selectionChanged, this, [self, loaded] {
    // Once the frame has laid out the new caret.
    if (self && self->_state.get() == loaded)
      self->runAfterFrame([self, loaded] {
        if (self && self->_state.get() == loaded) self->autoScrollSelectionIntoView();
      });
  });
  // The paragraph the first frame may add is not a change of the note: its transaction says so,
  // so an edit that comes before that frame is still reported.
  runAfterFrame([self, loaded] {
    if (self && self->_state.get() == loaded) self->ensureTrailingParagraph(loadOrigin);
  });
  if (bumpRev) ++_docRevision;
}

bool EditorPage::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _window && event->type() == QEvent::Resize) followWindowWidth();
  if (event->type() == QEvent::MouseButtonPress && _editor && watched == _editor->viewport()) _lastPointerDownMs = nowMs();
  // A right click that put the caret into a note link opens the note-link menu there.
  if (event->type() == QEvent::MouseButtonRelease && _editor && watched == _editor->viewport() && _state &&
      !isMarkdownNote()) {
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() == Qt::RightButton) {
      std::optional<NoteLinkOpener> opener;
      if (_params.openNote) opener = NoteLinkOpener{_params.openNote};
      if (openNoteLinkMenuAtCaret(this, *_state, mouse->globalPosition().toPoint(), opener)) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void EditorPage::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (_dropHint) _dropHint->setGeometry(rect());
  followWindowWidth();
  if (_outline) _outline->place();
}

void EditorPage::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  followWindowWidth();
}

bool EditorPage::narrowWindow() const { return window()->width() > 0 && window()->width() < narrowWidth; }

QMarginsF EditorPage::sidePadding(bool narrow) {
  const qreal side = narrow ? 4 : 32;
  return QMarginsF(side, 0, side, 0);
}

qint64 EditorPage::nowMs() const {
  return _params.clock ? _params.clock->monotonicMs() : Clock::system().monotonicMs();
}

void EditorPage::followWindowWidth() {
  // The window the page stands in now: its resizes decide narrow or wide.
  if (_window != window()) {
    if (_window) _window->removeEventFilter(this);
    _window = window();
    if (_window != this) _window->installEventFilter(this);
  }
  if (!_editor || !_style) return;
  const bool narrow = narrowWindow();
  if (narrow == _narrow) return;
  _narrow = narrow;
  _style->padding = sidePadding(narrow);
  _editor->relayoutBlocks();
  // The floating toolbar only on a wide window (and never while the format bar is pinned).
  const bool wrapped = _body != _editor;
  const bool wanted = _wrapInToolbar && !narrow;
  if (wrapped == wanted) return;
  const bool hadFocus = _editor->hasFocus();
  auto *column = static_cast<QVBoxLayout *>(layout());
  column->removeWidget(_body);
  if (wanted) {
    _body = _wrapInToolbar();
  } else {
    QWidget *wrapper = _body;
    _editor->setParent(this);
    delete wrapper;
    _body = _editor;
  }
  _body->setParent(this);
  column->insertWidget(0, _body, 1);
  _editor->show();
  _body->show();
  if (_outline) _outline->raise();
  if (hadFocus) _editor->setFocus();
}

void EditorPage::autoScrollSelectionIntoView() {
  if (!isVisible() || !_editor || !_state || !_state->selection()) return;
  ScrollablePositionedList *list = _editor->list();
  const QSize viewport = _editor->viewport()->size();
  if (!list || viewport.isEmpty()) return;
  const qint64 now = nowMs();
  // Typing keeps the caret where the engine's own following leaves it.
  if (now - _lastLocalEditMs < typingQuietMs) return;
  // Right after a click the caret is left alone unless it is outside the view itself.
  const double margin = now - _lastPointerDownMs < clickQuietMs ? 0 : caretMargin;
  const Position end = _state->selection()->end();
  std::optional<QRectF> caret;
  if (EditorViewBridge *view = _state->service().view)
    if (const NodePtr node = _state->getNodeAtPath(end.path())) caret = view->cursorRectInGlobal(*node, end);
  const double current = list->pixels();
  double target = current;
  if (caret) {
    if (caret->bottom() > viewport.height() - margin) target = current + caret->bottom() - (viewport.height() - caretRoom);
    else if (caret->top() < margin) target = current - (caretRoom - caret->top());
  } else if (const qsizetype blocks = _state->document().root()->childCount(); blocks > 0) {
    // A block that is not built: its share of the page.
    const int index = end.path().isEmpty() ? 0 : end.path().first();
    target = double(index) / double(blocks) * list->maxScrollExtent();
  }
  target = std::clamp(target, list->minScrollExtent(), list->maxScrollExtent());
  if (std::abs(target - current) <= 1) return;
  Clock &clock = _params.clock ? *_params.clock : Clock::system();
  easeListTo(*_editor, target, caretScrollMs, clock, !MarlowenLogo::animationsDisabled());
}

QString EditorPage::themeLookOf(const QPalette &colors) {
  return colors.color(QPalette::Text).name() + colors.color(QPalette::Base).name() +
         colors.color(QPalette::Highlight).name() + colors.color(QPalette::Mid).name();
}

void EditorPage::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::PaletteChange || !_state) return;
  // The editor's blocks took their colours when it was built: another theme builds it again on the
  // same content, after the palette has reached every view (not in the middle of that walk).
  QPointer<EditorPage> self = this;
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self || !self->_state) return;
        const QPalette colors = self->parentWidget() ? self->parentWidget()->window()->palette() : self->palette();
        if (themeLookOf(colors) == self->_themeLook) return;
        self->rebuildOnSameContent();
      },
      Qt::QueuedConnection);
}

void EditorPage::onSettingsChanged() {
  if (!_state || !_params.settings) return;
  if (detail_editor_page::settingsLookOf(_params.settings->values()) == _settingsLook) return;
  // New styles or another toolbar: the editor is built again on the same content.
  rebuildOnSameContent();
}

void EditorPage::showMarkdownSource(EditorState &state) {
  QPointer<EditorPage> self = this;
  EditorState *target = &state;
  runDetached(
      [](QPointer<EditorPage> page, EditorState *editorState) -> QCoro::Task<> {
        if (!page || page->_state.get() != editorState) co_return;
        auto dialog = showMarkdownSourceDialog(page, *editorState);
        co_await std::move(dialog);
      }(self, target),
      lcEditorPage(), QStringLiteral("Markdown-bron"));
}

void EditorPage::runAfterFrame(std::function<void()> step) {
  if (!_editor) return;
  _editor->addPostLayoutCallback(std::move(step));
  _editor->viewport()->update();
}

void EditorPage::ensureTrailingParagraph(const QString &origin) {
  // The first screen's last block is not the note's: the rest comes after it.
  if (!_state || _params.readOnly || awaitsRestOfNote()) return;
  const NodePtr root = _state->document().root();
  if (root->childCount() == 0) return;
  if (!blocksTrailingCursor(root->lastChild().get())) return;
  Transaction transaction = _state->transaction();
  transaction.origin = origin;
  transaction.insertNode(Path{static_cast<int>(root->childCount())}, paragraphNode());
  _state->apply(std::move(transaction), ApplyOptions{false, false}, false, false);
}

void EditorPage::onTransaction(const TransactionEvent &event) {
  // Merged content from elsewhere is marked by its origin: every other transaction is an edit
  // of this page and is reported, however close it lands to a merge.
  if (event.time != TransactionTime::after) return;
  // Any change, merged ones too, may fold or unfold blocks.
  if (_interactions)
    _interactions->refreshVisibility(event.transaction.get());
  if (event.transaction && (event.transaction->origin == Transaction::remoteOrigin ||
                            event.transaction->origin == loadOrigin))
    return;
  // A transaction that only moves the selection changes nothing to save.
  if (event.transaction && event.transaction->operations().empty()) return;
  _lastLocalEditMs = nowMs();
  notifyContentChanged();
  const NodePtr root = _state->document().root();
  if (root->childCount() > 0 && blocksTrailingCursor(root->lastChild().get())) {
    QPointer<EditorPage> self = this;
    EditorState *state = _state.get();
    runAfterFrame([self, state] {
      if (self && self->_state.get() == state) self->ensureTrailingParagraph();
    });
  }
}

std::optional<PageContentSnapshot> EditorPage::contentSnapshot() {
  joinRestOfNote();
  if (!_state || _restUnread) return std::nullopt;
  // Taken on this thread, cheaply: the blocks' maps are shared, not copied. The JSON (and a
  // Markdown note's text) is written by whoever calls the result, a save's worker as a rule.
  auto root = std::make_shared<const NodeSnapshot>(_state->document().snapshot());
  std::function<Json(const Json &)> toMarkdown;
  if (isMarkdownNote()) {
    toMarkdown = _params.markdownContentOf ? _params.markdownContentOf
                                           : [](const Json &) -> Json { throw std::runtime_error("no Markdown codec"); };
  }
  QPointer<EditorPage> page = this;
  auto report = [page](const QString &error) {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
      if (page) page->snapshotWritten(error);
      return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [page, error] { if (page) page->snapshotWritten(error); }, Qt::QueuedConnection);
  };
  PageContentSnapshot snapshot;
  snapshot.content = [root, toMarkdown, report]() -> Json {
    try {
      Json document = Document::toJson(*root);
      Json content = toMarkdown ? toMarkdown(document) : std::move(document);
      report(QString());
      return content;
    } catch (const std::exception &error) {
      report(QString::fromUtf8(error.what()));
      throw;
    }
  };
  // A Markdown note stores its text, not the document.
  if (!toMarkdown) snapshot.storedText = [root] { return Document::toJsonText(*root); };
  return snapshot;
}

void EditorPage::snapshotWritten(const QString &error) {
  if (error.isEmpty()) {
    _formatErrorShown = false;
    return;
  }
  qCDebug(lcEditorPage).noquote() << QStringLiteral("Opslagvorm van notitie ") + _params.noteId.value_or(QString()) +
                                         QStringLiteral(" mislukt: ") + error;
  if (!_formatErrorShown) {
    _formatErrorShown = true;
    toast(viewTexts(this).saveFormatError());
  }
}

void EditorPage::notifyContentChanged() {
  // Only the mark: the owner reads the content when it saves, not at every keystroke.
  if (_params.onChanged) _params.onChanged();
}

std::optional<Json> EditorPage::contentToSave() {
  std::optional<PageContentSnapshot> snapshot = contentSnapshot();
  if (!snapshot) return std::nullopt;
  try {
    return (*snapshot)();
  } catch (const std::exception &) {
    // Reported by the snapshot itself.
  }
  return std::nullopt;
}

int EditorPage::rewriteCheckedTodos(bool remove) {
  joinRestOfNote();
  if (!_state || _params.readOnly || _restUnread) return 0;
  const Json current = contentMap();
  const auto [rewritten, count] = remove ? withoutCheckedTodos(current) : withoutCheckmarks(current);
  if (count == 0) return 0;
  setDocument(rewritten, true);
  notifyContentChanged();
  return count;
}

QCoro::Task<> EditorPage::applyRemoteContent(Json content) {
  QPointer<EditorPage> self = this;
  joinRestOfNote();
  if (!_state) co_return;
  // The decoding of a Markdown note and the match against the editor's blocks as they are now are
  // made on a worker; here the match is applied, or made again when something was typed
  // meanwhile, so that it is matched too. The content and the prepared document are let go there
  // as well. A failure goes to the caller.
  auto preparing = prepareRemoteContent(std::move(content), _state->document().snapshot(), _params.markdownToDocument);
  std::shared_ptr<PreparedRemoteDocument> prepared = co_await std::move(preparing);
  if (self && _state) {
    // The merge's transactions carry the remote origin.
    applyPreparedRemoteDocument(*_state, *prepared);
  }
  releaseInBackground(std::move(prepared));
  co_return;
}

void EditorPage::toast(const QString &text) {
  if (_params.showMessage) {
    _params.showMessage(text);
    return;
  }
  if (isVisible() && _params.clock) showCenteredFlash(this, text, *_params.clock);
}

void EditorPage::showDocumentJson() {
  joinRestOfNote();
  if (!_state) return;
  QDialog dialog(this);
  dialog.setWindowTitle(QStringLiteral("Datamodel (JSON)"));
  auto *layout = new QVBoxLayout(&dialog);
  auto *text = new QPlainTextEdit(&dialog);
  text->setReadOnly(true);
  QFont mono(QString::fromLatin1(monoFontFamily));
  mono.setPixelSize(12);
  mono.setStyleStrategy(QFont::PreferNoShaping);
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

