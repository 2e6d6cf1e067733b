#include "app/shell/editor_pane.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/note_session/editor_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/note_session/note_session.h"
#include "app/page/editor_format_bar.h"
#include "app/page/editor_page.h"
#include "app/settings/app_settings.h"
#include "app/shell/note_tags_bar.h"
#include "app/shell/note_title_field.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_indicators.h"
#include "app/shell/tab_bar_strip.h"
#include "app/note_session/tabs_controller.h"
#include "app/theme/material_icons.h"
#include "app/widgets/tool_tip_delay.h"
#include "engine/infra/detached_task.h"

Q_DECLARE_LOGGING_CATEGORY(lcHomeShell)

namespace detail_editor_pane {

// Whether a session's note is a Markdown note. A long note is shown before its content map has
// been read: asking the map then would hold the window until it is.
bool isMarkdownSession(const ShellController &controller, const NoteSession &session) {
  if (session.isBlockNoteBeforeContent()) return false;
  return controller.isMarkdownNote(session.meta(),
                                   session.pendingContent() ? &*session.pendingContent() : &session.content());
}

// The box the pinned format bar stands in: as high as the bar up to 132 px, and scrolling beyond
// that (a narrow window's bar with all its rows shown).
class FormatBarBox final : public QScrollArea {
 public:
  static constexpr int tallest = 132;

  explicit FormatBarBox(QWidget *parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("formatBarBox"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A click on a button of the bar leaves the keyboard, and so the selection, with the editor.
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(0);
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // The bar sets its own height from the rows its buttons wrap into. The box follows before it
    // decides on its scroll bar, which would narrow the bar (and wrap it into more rows) while a
    // bar that fits is only taller than the box was.
    if (watched == widget() && event->type() == QEvent::Resize) setFixedHeight(std::min(tallest, widget()->height()));
    return QScrollArea::eventFilter(watched, event);
  }
};

}  // namespace detail_editor_pane

ShellEditorPageFactory defaultShellEditorPages(Clock &clock, ShellEditorPageHooks hooks) {
  Clock *c = &clock;
  return [c, hooks](NoteSession &session, const ShellEditorOptions &options, QWidget *parent) -> QWidget * {
    RichBlockServices blocks = hooks.blockServices ? hooks.blockServices(session.meta().id) : RichBlockServices();
    EditorPageParams params = sessionPageParams(session, *c, hooks.settings, hooks.openNote, std::move(blocks));
    if (hooks.insertNoteLink) session.controller().insertNoteLink = hooks.insertNoteLink;
    params.active = options.active;
    params.readOnly = options.readOnly;
    params.markdownMode = options.markdown;
    params.strikethroughDone = options.strikethroughDone;
    params.dimChecked = options.dimChecked;
    params.showExternalImages = options.showExternalImages;
    params.showMessage = options.showMessage;
    if (!params.richBlocks.showActionMessage) params.richBlocks.showActionMessage = options.showActionMessage;
    params.onUploadAttachment = hooks.upload;
    params.filePicker = hooks.filePicker;
    return new EditorPage(std::move(params), parent);
  };
}

EditorPane::EditorPane(ShellController &controller, ShellEditorPageFactory pages, QWidget *parent)
    : QWidget(parent), _controller(controller), _factory(std::move(pages)) {
  setObjectName(QStringLiteral("editorPane"));
  const AppLocalizations &t = controller.texts();
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);

  _toggle = new QToolButton();
  _toggle->setObjectName(QStringLiteral("noteListToggle"));
  _toggle->setAutoRaise(true);
  _toggle->setIconSize(QSize(20, 20));
  _toggle->setToolTip(t.toggleNoteList());
  connect(_toggle, &QToolButton::clicked, this, [this] { _controller.toggleNotesColumn(); });

  TabBarStripCallbacks callbacks;
  callbacks.texts = [&controller]() -> const AppLocalizations & { return controller.texts(); };
  QPointer<ShellController> ctl(&controller);
  callbacks.onActivate = [ctl](const QString &id) {
    if (ctl) ctl->activateTab(id);
  };
  callbacks.onClose = [ctl](const QString &id) {
    if (ctl) ctl->closeTab(id);
  };
  callbacks.onContextMenu = [ctl](const QString &id, QPoint pos) {
    if (ctl) runDetached(ctl->showTabContextMenu(id, pos), lcHomeShell(), QStringLiteral("tab menu"));
  };
  callbacks.onNew = [ctl] {
    if (ctl) runDetached(ctl->createNote(), lcHomeShell(), QStringLiteral("new note"));
  };
  callbacks.onReorder = [ctl](int from, int to) {
    if (ctl) ctl->moveTab(from, to);
  };
  _strip = new TabBarStrip(callbacks, _toggle, this);
  _column->addWidget(_strip);

  _empty = new QLabel(t.noNoteSelected(), this);
  _empty->setObjectName(QStringLiteral("noNoteSelected"));
  _empty->setAlignment(Qt::AlignCenter);
  _column->addWidget(_empty, 1);

  _body = new QWidget(this);
  auto *body = new QVBoxLayout(_body);
  _bodyColumn = body;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);

  auto *header = new QWidget(_body);
  _header = header;
  header->setObjectName(QStringLiteral("noteHeader"));
  header->setMaximumWidth(960);
  header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto *h = new QVBoxLayout(header);
  h->setContentsMargins(24, 12, 24, 8);
  h->setSpacing(0);
  _banner = new QWidget(header);
  _banner->setObjectName(QStringLiteral("readOnlyBanner"));
  _banner->setAttribute(Qt::WA_StyledBackground);
  auto *bannerRow = new QHBoxLayout(_banner);
  bannerRow->setContentsMargins(10, 6, 10, 6);
  _bannerLock = new QLabel(_banner);
  bannerRow->addWidget(_bannerLock);
  _bannerText = new QLabel(_banner);
  QFont bf = _bannerText->font();
  bf.setWeight(QFont::DemiBold);
  _bannerText->setFont(bf);
  bannerRow->addWidget(_bannerText, 1);
  h->addWidget(_banner);
  h->addSpacing(8);
  _crumbs = new QWidget(header);
  _crumbs->setObjectName(QStringLiteral("breadcrumb"));
  new QHBoxLayout(_crumbs);
  _crumbs->layout()->setContentsMargins(0, 0, 0, 0);
  _crumbs->layout()->setSpacing(0);
  h->addWidget(_crumbs);
  // The pinned format bar, under the folder path (refreshFormatBar puts the bar for the open
  // note's kind into its box).
  _formatBarSlot = new QWidget(header);
  _formatBarSlot->setObjectName(QStringLiteral("formatBarSlot"));
  // As high as its box: room the header has to spare goes elsewhere, not above the bar.
  _formatBarSlot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto *slot = new QVBoxLayout(_formatBarSlot);
  slot->setContentsMargins(0, 10, 0, 0);
  _formatBarBox = new detail_editor_pane::FormatBarBox(_formatBarSlot);
  slot->addWidget(_formatBarBox, 0, Qt::AlignTop);
  _formatBarSlot->hide();
  h->addWidget(_formatBarSlot);
  _titleGap = new QSpacerItem(0, 14, QSizePolicy::Minimum, QSizePolicy::Fixed);
  h->addItem(_titleGap);
  auto *titleBlock = new QWidget(header);
  _titleBlock = titleBlock;
  auto *tb = new QVBoxLayout(titleBlock);
  tb->setContentsMargins(36, 0, 0, 0);
  tb->setSpacing(8);
  _title = new NoteTitleField(titleBlock);
  _title->setObjectName(QStringLiteral("noteTitle"));
  QFont tf = _title->font();
  tf.setPixelSize(26);
  tf.setWeight(QFont::Bold);
  _title->setFont(tf);
  connect(_title, &NoteTitleField::textEdited, this, [this](const QString &text) { _controller.onTitleEdited(text); });
  tb->addWidget(_title);
  auto *underline = new AccentFadeLine(3, 0.5, titleBlock);
  tb->addWidget(underline);
  h->addWidget(titleBlock);
  auto *centred = new QHBoxLayout();
  centred->addStretch(0);
  centred->addWidget(header, 1);
  centred->addStretch(0);
  body->addLayout(centred);

  _stack = new QStackedWidget(_body);
  _stack->setObjectName(QStringLiteral("editorStack"));
  body->addWidget(_stack, 1);
  body->addWidget(new AccentFadeLine(2, 1.0, _body));
  _column->addWidget(_body, 1);

  applyColours();
  connect(&controller, &ShellController::tabsChanged, this, [this] { rebuildPages(); });
  connect(&controller, &ShellController::editorsRebuilt, this, [this] { rebuildPages(); });
  connect(&controller, &ShellController::changed, this, [this] { refresh(); });
  connect(&controller, &ShellController::sidebarChanged, this, [this] { refreshHeader(); });
  connect(&controller.settings(), &AppSettings::changed, this, &EditorPane::onSettingsChanged);
  rebuildPages();
}

void EditorPane::setShowListToggle(bool show) {
  _showToggle = show;
  refresh();
}

void EditorPane::setNarrow(bool narrow) {
  if (_narrow == narrow) return;
  _narrow = narrow;
  _header->layout()->setContentsMargins(narrow ? 12 : 24, narrow ? 8 : 12, narrow ? 12 : 24, 8);
  _titleBlock->layout()->setContentsMargins(narrow ? 0 : 36, 0, 0, 0);
  _crumbs->setVisible(!narrow);
  _formatBarSlot->layout()->setContentsMargins(0, narrow ? 4 : 10, 0, 0);
  _titleGap->changeSize(0, narrow ? 4 : 14, QSizePolicy::Minimum, QSizePolicy::Fixed);
  _header->layout()->invalidate();
  if (_tagsBar) _tagsBar->setPhone(narrow);
}

void EditorPane::setTabStripAllowed(bool allowed) {
  _stripAllowed = allowed;
  refresh();
}

QWidget *EditorPane::lockScreenFor(const NoteMeta &note) {
  const AppLocalizations &t = _controller.texts();
  auto *screen = new QWidget();
  screen->setObjectName(QStringLiteral("tabLockScreen"));
  auto *column = new QVBoxLayout(screen);
  column->setAlignment(Qt::AlignCenter);
  column->setSpacing(10);
  auto *icon = new QLabel(screen);
  icon->setPixmap(materialIconPixmap(QStringLiteral("lock"), palette().color(QPalette::PlaceholderText), 48));
  column->addWidget(icon, 0, Qt::AlignHCenter);
  auto *title = new QLabel(note.title.isEmpty() ? t.untitled() : note.title, screen);
  QFont f = title->font();
  f.setPixelSize(18);
  f.setWeight(QFont::DemiBold);
  title->setFont(f);
  column->addWidget(title, 0, Qt::AlignHCenter);
  column->addWidget(new QLabel(t.unlockToView(), screen), 0, Qt::AlignHCenter);
  auto *button = new QPushButton(materialIcon(QStringLiteral("lock_open"), palette().color(QPalette::HighlightedText), 18),
                                 t.unlock(), screen);
  button->setObjectName(QStringLiteral("tabUnlock"));
  QPointer<ShellController> ctl(&_controller);
  const QString id = note.id;
  connect(button, &QPushButton::clicked, screen, [ctl, id] {
    if (!ctl) return;
    if (NoteSession *s = ctl->sessionFor(id))
      runDetached(ctl->promptTabUnlock(s->meta()), lcHomeShell(), QStringLiteral("unlock"));
  });
  column->addWidget(button, 0, Qt::AlignHCenter);
  return screen;
}

void EditorPane::rebuildPages() {
  const QList<NoteSession *> sessions = _controller.sessions();
  QSet<QString> ids;
  const SettingsValues &v = _controller.settings().values();
  const std::optional<NoteMeta> active = _controller.selectedNote();
  for (NoteSession *s : sessions) {
    const NoteMeta &note = s->meta();
    ids.insert(note.id);
    const bool locked = _controller.showsLockScreen(note);
    // A page is kept as long as its note, its generation and its lock state are the same.
    const QString key = QStringLiteral("%1:%2:%3").arg(note.id).arg(_controller.state().editorGeneration).arg(locked);
    QPointer<QWidget> page = _pages.value(note.id);
    if (page && _pageKeys.value(note.id) == key) continue;
    if (page) {
      _stack->removeWidget(page);
      page->deleteLater();
    }
    QWidget *made = nullptr;
    if (locked) {
      made = lockScreenFor(note);
    } else {
      ShellEditorOptions options;
      options.active = active && active->id == note.id;
      options.readOnly = _controller.isReadOnlyShared(note);
      options.markdown = detail_editor_pane::isMarkdownSession(_controller, *s);
      options.strikethroughDone = v.strikethroughDone;
      options.dimChecked = v.dimChecked;
      options.showExternalImages = v.showExternalImages;
      QPointer<ShellController> ctl(&_controller);
      options.showMessage = [ctl](const QString &text) {
        if (ctl) ctl->snack(text);
      };
      options.showActionMessage = [ctl](const QString &text, const QString &action, std::function<void()> run) {
        if (ctl) ctl->snackWithAction(text, action, std::move(run));
      };
      made = _factory(*s, options, _stack);
    }
    made->setObjectName(made->objectName().isEmpty() ? QStringLiteral("tab-") + note.id : made->objectName());
    made->setProperty("noteId", note.id);
    _stack->addWidget(made);
    _pages.insert(note.id, made);
    _pageKeys.insert(note.id, key);
  }
  for (auto it = _pages.begin(); it != _pages.end();) {
    if (ids.contains(it.key())) {
      ++it;
      continue;
    }
    if (it.value()) {
      _stack->removeWidget(it.value());
      it.value()->deleteLater();
    }
    _pageKeys.remove(it.key());
    it = _pages.erase(it);
  }
  refresh();
}

void EditorPane::paintEvent(QPaintEvent *) {
  // The pane is the page the note lies on: the theme's surface, whatever the theme is now.
  QPainter(this).fillRect(rect(), palette().color(QPalette::Base));
}

void EditorPane::applyColours() {
  QColor tint = palette().color(QPalette::Highlight);
  tint.setAlpha(30);
  _banner->setStyleSheet(QStringLiteral("#readOnlyBanner { background: rgba(%1,%2,%3,%4); border-radius: 8px; }")
                             .arg(tint.red())
                             .arg(tint.green())
                             .arg(tint.blue())
                             .arg(tint.alpha()));
  _bannerLock->setPixmap(materialIconPixmap(QStringLiteral("lock"), palette().color(QPalette::Highlight), 16));
}

void EditorPane::onSettingsChanged() {
  // The look of checked to-dos reaches the open pages at once (their other settings they follow
  // themselves).
  const SettingsValues &v = _controller.settings().values();
  for (const QPointer<QWidget> &page : std::as_const(_pages))
    if (auto *editor = qobject_cast<EditorPage *>(page.data())) editor->setCheckedLook(v.strikethroughDone, v.dimChecked);
  if (const std::optional<NoteMeta> note = _controller.selectedNote()) refreshFormatBar(*note);
}

void EditorPane::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (const std::optional<NoteMeta> note = _controller.selectedNote()) refreshFormatBar(*note);
}

void EditorPane::refreshFormatBar(const NoteMeta &note) {
  // A read-only note takes no formatting, a locked one shows no editor.
  NoteSession *session = _controller.sessionFor(note.id);
  const bool editable = session && !_controller.isReadOnlyShared(note) && !_controller.showsLockScreen(note);
  const bool markdown = editable && showsMarkdown(note);
  // One bar serves every note of a kind: a switch points it at the next note's editor instead of
  // making its buttons, icons and fonts again.
  const QString key = editable ? (markdown ? QStringLiteral("md") : QStringLiteral("rich")) : QString();
  if (_formatBar && _formatBarKey != key) {
    _formatBarBox->takeWidget();
    _formatBar->hide();
    _formatBar->deleteLater();
    _formatBar = nullptr;
  }
  _formatBarKey = key;
  if (!editable) {
    _formatBarSlot->hide();
    return;
  }
  if (!_formatBar) {
    QPointer<EditorPane> self = this;
    auto open = [self](const QString &id, bool newTab) {
      if (self && self->openLinkedNote) self->openLinkedNote(id, newTab);
    };
    _formatBar = new EditorFormatBar(&session->controller(), markdown, appFormatBarHooks(this, _controller.settings(), open),
                                     _formatBarBox);
    _formatBar->setObjectName(QStringLiteral("pinnedFormatBar"));
    _formatBarBox->setWidget(_formatBar);
  } else {
    _formatBar->setController(&session->controller());
  }
  // Pinned by the setting, and always on a narrow window, where the page shows no floating toolbar.
  _formatBarSlot->setVisible(_controller.settings().values().formatBarPinned || window()->width() < 720);
}

void EditorPane::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    applyColours();
    refresh();
    return;
  }
  if (event->type() != QEvent::LanguageChange) return;
  const AppLocalizations &t = _controller.texts();
  _empty->setText(t.noNoteSelected());
  _toggle->setToolTip(t.toggleNoteList());
  refreshHeader();
  // The format bar took its tooltips from the table of its day: it is made again in the new one.
  if (_formatBar) {
    _formatBar->hide();
    _formatBar->deleteLater();
    _formatBar = nullptr;
    _formatBarKey.clear();
    if (const std::optional<NoteMeta> note = _controller.selectedNote()) refreshFormatBar(*note);
  }
}

bool EditorPane::showsMarkdown(const NoteMeta &note) const {
  // A change the page has not handed over yet is written in the page's own kind: asked of the
  // page, a keystroke in the title does not write out the whole note.
  NoteSession *session = _controller.sessionFor(note.id);
  if (!session) return _controller.isMarkdownNote(note, nullptr);
  if (session->hasUnreadChange())
    if (auto *page = qobject_cast<EditorPage *>(_pages.value(note.id).data())) return page->isMarkdownNote();
  return detail_editor_pane::isMarkdownSession(_controller, *session);
}

void EditorPane::refresh() {
  const std::optional<NoteMeta> note = _controller.selectedNote();
  _empty->setVisible(!note);
  _body->setVisible(note.has_value());
  const bool notesVisible = _controller.settings().values().notesColumnVisible;
  // The icon is drawn anew only when it looks different: the pane refreshes at every change of the
  // note, a switch included.
  const QString toggleIcon = notesVisible ? QStringLiteral("view_sidebar") : QStringLiteral("view_sidebar_outlined");
  const QString toggleLook = toggleIcon + palette().color(QPalette::WindowText).name(QColor::HexArgb);
  if (toggleLook != _toggleLook) {
    _toggle->setIcon(materialIcon(toggleIcon, palette().color(QPalette::WindowText), 20));
    _toggleLook = toggleLook;
  }
  _toggle->setVisible(_showToggle);
  const bool stripShown = _stripAllowed && !_controller.tabs().tabs().isEmpty();
  _strip->setVisible(stripShown);
  if (stripShown) _strip->setTabs(_controller.tabStripItems(), _controller.tabs().activeNoteId());
  if (note) {
    if (QWidget *page = _pages.value(note->id)) {
      _stack->setCurrentWidget(page);
      if (auto *editor = qobject_cast<EditorPage *>(page))
        for (auto it = _pages.cbegin(); it != _pages.cend(); ++it)
          if (auto *other = qobject_cast<EditorPage *>(it.value().data())) other->setActive(other == editor);
    }
  }
  refreshHeader();
}

void EditorPane::refreshHeader() {
  const std::optional<NoteMeta> note = _controller.selectedNote();
  if (!note) return;
  const AppLocalizations &t = _controller.texts();
  const std::optional<QString> owner = _controller.readOnlyShareOwner(*note);
  _banner->setVisible(owner.has_value());
  if (owner) _bannerText->setText(t.readOnlySharedBanner(*owner));
  _title->setReadOnly(owner.has_value());
  _title->setPlaceholderText(t.untitled());
  // The user's own typing is never overwritten; a rename from elsewhere reaches the field.
  if (_headerNoteId != note->id || (!_title->hasFocus() && _title->text() != note->title)) {
    _title->setText(note->title);
    _title->setCursorPosition(static_cast<int>(note->title.size()));
  }
  // The kind of note shows in the title's tint: red for Markdown, amber for a template (Markdown wins).
  // The text's colour named in the sheet gives the empty title's hint the faint ink of every
  // other field's hint (the text colour at half strength), not the muted text colour that
  // passed for a title.
  const bool markdown = showsMarkdown(*note);
  const bool isTemplate = _controller.isTemplate(*note);
  const QString tinted = QStringLiteral("QPlainTextEdit { background: %1; color: palette(text); border: none; border-radius: 10px; padding: 0; }");
  const QString titleSheet = markdown     ? tinted.arg(QStringLiteral("rgba(255,77,79,38)"))
                             : isTemplate ? tinted.arg(QStringLiteral("rgba(245,158,11,38)"))
                                          : tinted.arg(QStringLiteral("transparent"));
  // A new sheet, even the same text, polishes the field again.
  if (_title->styleSheet() != titleSheet) _title->setStyleSheet(titleSheet);
  _headerNoteId = note->id;
  refreshTagsBar(*note);
  refreshFormatBar(*note);
  // The folder path, root first; made anew only when it or its look changed.
  const QList<BreadcrumbEntry> crumbs = _controller.breadcrumb(*note);
  QString crumbsShown = palette().color(QPalette::PlaceholderText).name() + t.breadcrumbGoToFolder();
  for (const BreadcrumbEntry &crumb : crumbs)
    crumbsShown += QChar(0x1e) + crumb.id.value_or(QString()) + QChar(0x1f) + crumb.name + (crumb.sharedWithMe ? u"*" : u"");
  if (crumbsShown == _crumbsShown) return;
  _crumbsShown = crumbsShown;
  QLayout *row = _crumbs->layout();
  while (QLayoutItem *item = row->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  QPointer<ShellController> ctl(&_controller);
  for (int i = 0; i < crumbs.size(); ++i) {
    if (i > 0) row->addWidget(new QLabel(QStringLiteral("  \u203A  "), _crumbs));
    auto *link = new QPushButton(crumbs[i].name, _crumbs);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setToolTip(t.breadcrumbGoToFolder());
    setToolTipDelay(*link, breadcrumbToolTipDelayMs);
    link->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; color: %1; "
                                       "font-size: 12px; }")
                            .arg(palette().color(QPalette::PlaceholderText).name()));
    const std::optional<QString> id = crumbs[i].id;
    const bool sharedPlace = crumbs[i].sharedWithMe;
    connect(link, &QPushButton::clicked, this, [ctl, id, sharedPlace] {
      if (!ctl) return;
      if (sharedPlace) ctl->showSharedWithMe();
      else runDetached(ctl->selectFolder(id, true), lcHomeShell(), QStringLiteral("folder"));
    });
    row->addWidget(link);
  }
  static_cast<QHBoxLayout *>(row)->addStretch(1);
}

void EditorPane::refreshTagsBar(const NoteMeta &note) {
  // One bar per note: what was half typed for the previous note goes with its bar.
  if (_tagsBar && _tagsBar->noteId() != note.id) {
    _tagsBar->hide();
    _tagsBar->deleteLater();
    _tagsBar = nullptr;
  }
  if (!_tagsBar) {
    QPointer<ShellController> ctl(&_controller);
    _tagsBar = new NoteTagsBar(
        note.id, [c = &_controller]() -> const AppLocalizations & { return c->texts(); },
        [ctl](QStringList tags) {
          if (ctl) runDetached(setActiveNoteTags(*ctl, std::move(tags)), lcHomeShell(), QStringLiteral("tags"));
        },
        _body);
    _tagsBar->setPhone(_narrow);
    _bodyColumn->addWidget(_tagsBar);
  }
  _tagsBar->setReadOnly(_controller.isReadOnlyShared(note));
  QStringList known = _controller.state().tagCounts.keys();
  std::sort(known.begin(), known.end());
  _tagsBar->setTags(note.tags, known);
}
