#include "app/shell/note_tags_bar.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QStringListModel>
#include <QToolButton>
#include <memory>
#include <utility>

#include "app/l10n/app_localizations.h"
#include "app/note_session/note_session.h"
#include "app/widgets/flow_layout.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/tag_suggestions.h"
#include "app/theme/material_icons.h"
#include "engine/infra/detached_task.h"

Q_DECLARE_LOGGING_CATEGORY(lcHomeShell)

namespace detail_note_tags_bar {

constexpr int chipGap = 6;
constexpr int fieldWidth = 160;
constexpr int chipHeight = 26;
// The title of the note header starts this far in (its margin and its indent), and the chips
// line up under it.
constexpr int titleInset = 24 + 36;
constexpr int phoneInset = 12;

QString chipStyle(const QPalette &palette) {
  return QStringLiteral("QWidget#tagChip, QToolButton#addTagChip { border: 1px solid %1; border-radius: 8px; "
                        "background: %2; padding: 0 6px; }\n"
                        // The field is as high as a chip: the window's roomy field padding would cut its text off.
                        "QLineEdit#addTagField { padding: 0 8px; }")
      .arg(palette.color(QPalette::Mid).name(), palette.color(QPalette::AlternateBase).name());
}

QCoro::Task<> writeNoteTags(ShellRepo *repo, QString noteId, QStringList tags) {
  auto writing = repo->setNoteTags(std::move(noteId), std::move(tags));
  co_await std::move(writing);
}

bool isInside(const QObject *object, const QWidget *container) {
  for (const QObject *o = object; o; o = o->parent())
    if (o == container) return true;
  return false;
}

}  // namespace detail_note_tags_bar

NoteTagsBar::NoteTagsBar(QString noteId, std::function<const AppLocalizations &()> texts,
                         std::function<void(QStringList tags)> onChanged, QWidget *parent)
    : QWidget(parent), _noteId(std::move(noteId)), _texts(std::move(texts)), _onChanged(std::move(onChanged)) {
  namespace d = detail_note_tags_bar;
  setObjectName(QStringLiteral("tags-") + _noteId);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 6, 0, 0);
  row->setSpacing(0);
  _area = new QWidget(this);
  _area->setMaximumWidth(960);
  _area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  _flow = new FlowLayout(d::chipGap, _area);
  _flow->setContentsMargins(d::titleInset, 0, 24, 8);
  row->addStretch(0);
  row->addWidget(_area, 1);
  row->addStretch(0);

  const AppLocalizations &t = _texts();
  _addChip = new QToolButton(_area);
  _addChip->setObjectName(QStringLiteral("addTagChip"));
  _addChip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  _addChip->setIconSize(QSize(16, 16));
  _addChip->setText(t.addTag());
  _addChip->setCursor(Qt::PointingHandCursor);
  _addChip->setFixedHeight(d::chipHeight);
  connect(_addChip, &QToolButton::clicked, this, [this] { startAdding(); });
  _addChip->installEventFilter(this);

  _field = new QLineEdit(_area);
  _field->setObjectName(QStringLiteral("addTagField"));
  _field->setFixedWidth(d::fieldWidth);
  // Dense: no taller than a chip, so opening the field does not move the editor above it.
  _field->setFixedHeight(d::chipHeight);
  _field->setPlaceholderText(t.addTag());
  _field->hide();
  _suggestions = new QStringListModel(this);
  _completer = new QCompleter(_suggestions, this);
  _completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  _completer->setWidget(_field);
  connect(_field, &QLineEdit::textEdited, this, [this] { updateSuggestions(); });
  connect(_completer, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &tag) {
    if (_adding) add(tag);
  });
  connect(_field, &QLineEdit::returnPressed, this, [this] {
    if (!_adding) return;
    // Enter on a highlighted suggestion takes the suggestion, not the letters typed so far.
    QAbstractItemView *popup = _completer->popup();
    if (popup->isVisible() && popup->currentIndex().isValid()) {
      add(popup->currentIndex().data().toString());
      return;
    }
    add(_field->text());
  });
  _field->installEventFilter(this);
  setStyleSheet(d::chipStyle(palette()));
  rebuildChips();
}

NoteTagsBar::~NoteTagsBar() {
  if (_adding) qApp->removeEventFilter(this);
}

void NoteTagsBar::setTags(const QStringList &tags, const QStringList &knownTags) {
  _known = knownTags;
  if (tags == _tags) return;
  _tags = tags;
  rebuildChips();
}

void NoteTagsBar::setPhone(bool phone) {
  if (_phone == phone) return;
  _phone = phone;
  _flow->setContentsMargins(phone ? detail_note_tags_bar::phoneInset : detail_note_tags_bar::titleInset, 0,
                            phone ? detail_note_tags_bar::phoneInset : 24, 8);
  if (phone && _adding) stopAdding();
  rebuildChips();
}

void NoteTagsBar::setReadOnly(bool readOnly) {
  if (_readOnly == readOnly) return;
  _readOnly = readOnly;
  if (readOnly && _adding) stopAdding();
  rebuildChips();
}

bool NoteTagsBar::wanted() const { return !_tags.isEmpty() || (!_phone && !_readOnly); }

QStringList NoteTagsBar::suggestions() const { return tagBarSuggestions(_field->text(), _known, _tags); }

void NoteTagsBar::startAdding() {
  if (_adding || _phone || _readOnly) return;
  _adding = true;
  _field->clear();
  _suggestions->setStringList({});
  qApp->installEventFilter(this);
  rebuildChips();
  _field->setFocus(Qt::OtherFocusReason);
}

void NoteTagsBar::stopAdding() {
  if (!_adding) return;
  _adding = false;
  qApp->removeEventFilter(this);
  _completer->popup()->hide();
  _field->clear();
  rebuildChips();
}

void NoteTagsBar::add(const QString &text) {
  stopAdding();
  if (_readOnly) return;
  const std::optional<QStringList> next = tagsWithAdded(_tags, text);
  if (next) changeTags(*next);
}

void NoteTagsBar::remove(const QString &tag) {
  if (!_readOnly) changeTags(tagsWithout(_tags, tag));
}

void NoteTagsBar::changeTags(const QStringList &tags) {
  // Shown at once: a tag added before the write of the previous one is done adds to both.
  _tags = tags;
  rebuildChips();
  if (_onChanged) _onChanged(tags);
}

void NoteTagsBar::updateSuggestions() {
  const QStringList list = suggestions();
  _suggestions->setStringList(list);
  if (list.isEmpty()) {
    _completer->popup()->hide();
    return;
  }
  _completer->complete();
}

QWidget *NoteTagsBar::chipFor(const QString &tag) {
  auto *chip = new QWidget(_area);
  chip->setObjectName(QStringLiteral("tagChip"));
  chip->setAttribute(Qt::WA_StyledBackground);
  chip->setProperty("tag", tag);
  chip->setFixedHeight(detail_note_tags_bar::chipHeight);
  auto *h = new QHBoxLayout(chip);
  h->setContentsMargins(10, 0, 4, 0);
  h->setSpacing(4);
  auto *label = new QLabel(QStringLiteral("#") + tag, chip);
  QFont f = label->font();
  f.setPixelSize(12);
  label->setFont(f);
  label->setTextFormat(Qt::PlainText);
  h->addWidget(label);
  if (_readOnly) {
    h->setContentsMargins(10, 0, 10, 0);
    return chip;
  }
  auto *del = new QToolButton(chip);
  del->setObjectName(QStringLiteral("removeTag"));
  del->setAutoRaise(true);
  del->setIconSize(QSize(14, 14));
  del->setIcon(materialIcon(QStringLiteral("cancel"), palette().color(QPalette::PlaceholderText), 14));
  del->setToolTip(_texts().delete_());
  del->setCursor(Qt::PointingHandCursor);
  connect(del, &QToolButton::clicked, this, [this, tag] { remove(tag); });
  h->addWidget(del);
  return chip;
}

void NoteTagsBar::rebuildChips() {
  _flow->removeWidget(_addChip);
  _flow->removeWidget(_field);
  for (QWidget *chip : std::as_const(_chips)) {
    _flow->removeWidget(chip);
    chip->hide();
    chip->deleteLater();
  }
  _chips.clear();
  for (const QString &tag : std::as_const(_tags)) {
    QWidget *chip = chipFor(tag);
    _flow->addWidget(chip);
    _chips.append(chip);
    chip->show();
  }
  _addChip->setIcon(materialIcon(QStringLiteral("add"), palette().color(QPalette::WindowText), 16));
  const bool addable = !_phone && !_readOnly;
  _addChip->setVisible(!_adding && addable);
  // The closing field hands the focus to the add chip, not to whatever follows in the window.
  const bool fieldFocused = _field->hasFocus() || (window() && window()->focusWidget() == _field);
  if (!_adding && fieldFocused && _addChip->isVisible()) _addChip->setFocus(Qt::OtherFocusReason);
  _field->setVisible(_adding);
  if (_adding) _flow->addWidget(_field);
  else if (addable) _flow->addWidget(_addChip);
  setVisible(wanted());
  // Showing the chips above already laid the row out once, before the add chip was back in it;
  // lay it out again now rather than leave the add chip where it stood before.
  _flow->invalidate();
  _flow->activate();
  updateGeometry();
}

bool NoteTagsBar::eventFilter(QObject *watched, QEvent *event) {
  // Typing on the add chip (where the focus is after a tag was added) starts the next tag.
  if (watched == _addChip && event->type() == QEvent::KeyPress && !_adding && !_readOnly) {
    const QString typed = static_cast<QKeyEvent *>(event)->text();
    if (!typed.isEmpty() && typed.at(0).isPrint() && !typed.at(0).isSpace()) {
      startAdding();
      _field->insert(typed);
      updateSuggestions();
      return true;
    }
  }
  if (watched == _field && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && !_completer->popup()->isVisible()) {
    stopAdding();
    return true;
  }
  // A press anywhere but in the field or its suggestions closes the field without adding.
  if (_adding && event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
      !detail_note_tags_bar::isInside(watched, _field) && !detail_note_tags_bar::isInside(watched, _completer->popup()))
    QMetaObject::invokeMethod(this, [self = QPointer<NoteTagsBar>(this)] {
      if (self) self->stopAdding();
    }, Qt::QueuedConnection);
  return QWidget::eventFilter(watched, event);
}

void NoteTagsBar::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    setStyleSheet(detail_note_tags_bar::chipStyle(palette()));
    rebuildChips();
  }
  if (event->type() == QEvent::LanguageChange) {
    _addChip->setText(_texts().addTag());
    _field->setPlaceholderText(_texts().addTag());
    rebuildChips();
  }
}

QCoro::Task<> addTagToActiveNote(ShellController &shell) {
  NoteSession *session = shell.session();
  if (!session || shell.isReadOnlyShared(session->meta())) co_return;
  QPointer<ShellController> self(&shell);
  const QString noteId = session->meta().id;
  QStringList known = shell.state().tagCounts.keys();
  std::sort(known.begin(), known.end());
  const QStringList noteTags = session->meta().tags;
  auto asking = shell.dialogs().addTag(
      [known, noteTags](const QString &typed) { return tagDialogSuggestions(typed, known, noteTags); });
  const std::optional<QString> answer = co_await std::move(asking);
  if (!self || !self->alive()) co_return;
  // The tag belongs to the note the dialog was opened for; another one active by now gets nothing.
  NoteSession *now = self->session();
  if (!now || now->meta().id != noteId) co_return;
  const std::optional<QStringList> tags = tagsWithAdded(now->meta().tags, answer.value_or(QString()));
  if (!tags) co_return;
  co_await setActiveNoteTags(*self, *tags);
}

QCoro::Task<> setActiveNoteTags(ShellController &shell, QStringList tags) {
  NoteSession *session = shell.session();
  // The owner did not give this note's tags to change; its bar offers nothing to change them.
  if (!session || shell.isReadOnlyShared(session->meta())) co_return;
  QPointer<ShellController> self(&shell);
  const QString noteId = session->meta().id;
  // The open note takes the list before the write, failed or not, is done: a window rebuilt
  // meanwhile shows it, and a tag added right after adds to it instead of to the old list.
  NoteMeta meta = session->meta();
  meta.tags = tags;
  session->setMeta(std::move(meta));
  Q_EMIT shell.changed();
  ShellRepo *repo = &shell.repo();
  auto writing = shell.guarded([repo, noteId, tags] { return detail_note_tags_bar::writeNoteTags(repo, noteId, tags); });
  co_await std::move(writing);
  if (!self || !self->alive()) co_return;
  runDetached(self->refreshSidebar(), lcHomeShell(), QStringLiteral("tags"));
}
