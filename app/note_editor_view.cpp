/*
 * Builds an editor around a note session and carries content both ways. The session's content
 * becomes the document of an own editor state; applied transactions go back to the session as a
 * whole content map, and remote content comes in through a callback set on the session's
 * controller. The flag `_applyingRemote` keeps the two directions apart, so that a merge is not
 * reported as an edit by the user. Editor, scroll controller and focus node are tied together by
 * plain pointers, which makes the order of building and of tearing down matter.
 */
#include "app/note_editor_view.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "app/data/apply_remote_document.h"
#include "app/editing/note_find_bar.h"
#include "app/editing/span_decorator.h"
#include "app/editor_controller.h"
#include "app/editor_trial_builders.h"
#include "app/l10n/app_localizations.h"
#include "app/note_session.h"
#include "app/theme/app_fonts.h"
#include "engine/core/document/document.h"
#include "engine/editor/editor_component/service/focus_node.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"

Q_LOGGING_CATEGORY(lcNoteEditorView, "editor.page", QtWarningMsg)

Json documentJsonForContent(const Json &content) {
  // Other keys beside "document" are dropped. A content of {"document": {"type": "paragraph"}}
  // fails the page test and gives the blank page, as does an empty object.
  if (content.is_object()) {
    auto document = content.find("document");
    if (document != content.end() && document->is_object() && jsonString(*document, "type") == QStringLiteral("page"))
      return Json{{"document", *document}};
  }
  return Document::blank(true).toJson();
}

NoteEditorView::NoteEditorView(NoteSession &session, Clock &clock, QWidget *parent)
    : QWidget(parent), _session(&session) {
  // Set to a blank page first, so the view can still be built when parsing throws.
  Document document = Document::blank(true);
  try {
    // The newest content: a change not yet taken by a save is part of what the editor shows.
    document = Document::fromJson(documentJsonForContent(session.pendingContent().value_or(session.content())));
  } catch (const std::exception &error) {
    qCWarning(lcNoteEditorView).noquote() << QStringLiteral("Notitie kon niet worden gelezen: ") +
                                                 QString::fromUtf8(error.what());
  }
  _state = std::make_unique<EditorState>(std::move(document), &clock);
  _scroll = std::make_unique<EditorScrollController>(*_state);
  _focus = std::make_unique<FocusNode>();
  TesselEditorSettings settings;
  // The settings only borrow these objects; the view's `unique_ptr` members stay their owners and
  // must outlast the editor.
  settings.editorState = _state.get();
  settings.editorScrollController = _scroll.get();
  settings.focusNode = _focus.get();
  settings.editable = true;
  settings.autoFocus = true;
  settings.clock = &clock;
  // The colours of the window's theme (the page is built anew when the theme changes).
  const QPalette colors = parent ? parent->window()->palette() : palette();
  auto style = std::make_shared<EditorStyle>();
  style->padding = QMarginsF(40, 0, 40, 0);
  style->maxWidth = 760;
  style->textStyleConfiguration.text.setFontFamilies({QString::fromLatin1(noteFontFamily)});
  style->textStyleConfiguration.text.setForeground(colors.color(QPalette::Text));
  style->cursorColor = colors.color(QPalette::Highlight);
  QColor selection = colors.color(QPalette::Highlight);
  // 0x66 is 102 of 255, about 40% opaque, so the text stays readable under the selection.
  selection.setAlpha(0x66);
  style->selectionColor = selection;
  // Inline checkboxes, sizes, scripts, link taps; note links open nothing until the shell exists.
  style->textSpanDecorator = tesselTextSpanDecorator({});
  settings.editorStyle = style;
  // The lambdas below are kept by others and may run once the view is gone; the guarded pointer
  // turns null then.
  QPointer<NoteEditorView> self = this;
  trialEditorBuilders(settings, [self]() -> const AppLocalizations & { return AppLocalizations::of(self.data()); });
  settings.commandShortcutEvents.append(noteFindCommands([self] { return self ? self->_editor : nullptr; }));
  _editor = new TesselEditor(std::move(settings));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _frame = trialEditorWithToolbar(_editor, *_state, *_scroll);
  layout->addWidget(_frame);
  // Focus given to the view lands in the editor, so callers need not know the inner widget.
  setFocusProxy(_editor);
  QPalette editorColors = _editor->palette();
  editorColors.setColor(QPalette::Base, colors.color(QPalette::Base));
  editorColors.setColor(QPalette::Window, colors.color(QPalette::Base));
  _editor->setPalette(editorColors);
  // The editor and its viewport both get the palette, and the viewport must fill its own
  // background for the colour to show.
  _editor->viewport()->setPalette(editorColors);
  _editor->viewport()->setAutoFillBackground(true);

  connect(_state.get(), &EditorState::transactionStream, this, &NoteEditorView::onTransaction);
  EditorController &controller = session.controller();
  controller.setEditorState(_state.get());
  controller.setApplyRemote(this, [self](Json content) -> QCoro::Task<> {
    if (!self) co_return;
    // Set before the merge, as the transactions it causes reach `onTransaction` and must be
    // ignored there.
    self->_applyingRemote = true;
    try {
      applyRemoteDocument(*self->_state, documentJsonForContent(content));
    } catch (...) {
      // The merge is marked as remote until the next turn either way.
    }
    // The turn after the merge still counts as remote: late notifications of it are not edits.
    QTimer::singleShot(0, self, [self] {
      if (self) self->_applyingRemote = false;
    });
    co_return;
  });
}

NoteEditorView::~NoteEditorView() {
  dismissNoteFindBar();
  // No transaction may reach this object while its parts are being taken down.
  disconnect(_state.get(), nullptr, this, nullptr);
  // The session may have been destroyed first; then there is no controller left to clear.
  if (_session) {
    _session->controller().releaseEditorState(_state.get());
    _session->controller().clearApplyRemote(this);
  }
  // The editor and its toolbar reach the state: they go before it.
  delete _frame;
  _editor = nullptr;
  _scroll.reset();
  // Disposed after the widgets and the scroll controller that use it; the object itself is freed
  // when the members are destroyed.
  _state->dispose();
}

Json NoteEditorView::contentMap() const { return _state->document().toJson(); }

void NoteEditorView::onTransaction(const TransactionEvent &event) {
  // Transactions are also announced at another stage than `after`; acting on that would hand over
  // a document without the change.
  if (event.time != TransactionTime::after || _applyingRemote || !_session) return;
  // Serialises the whole document for each applied transaction, so the cost grows with the length
  // of the note.
  _session->onEditorChanged(contentMap());
}
