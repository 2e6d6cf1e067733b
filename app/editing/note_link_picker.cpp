/*
 * Lets the user pick a target note and a link text, with the state in a model and the widgets in a
 * dialog that redraws from it. Typing and folder clicks go to the model, which loads in coroutines
 * and emits its change signal; the dialog answers by rebuilding its whole list. Activating a note
 * stores the choice and accepts the dialog, which resumes the coroutine that opened it. Answers
 * can arrive late or after the model is gone, so each load checks that it is still wanted before
 * it writes anything.
 */
#include "app/editing/note_link_picker.h"

#include <QButtonGroup>
#include <QDialog>
#include <QFrame>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <qcoro/qcorosignal.h>

#include "app/l10n/app_localizations.h"
#include "app/theme/material_icons.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "app/widgets/elided_label.h"
#include "app/l10n/localization_scope.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"
#include "engine/infra/log.h"

NoteLinkPickerModel::NoteLinkPickerModel(NoteLinkPickerSources sources, QString initialText, Clock &clock,
                                         QObject *parent)
    : QObject(parent), linkText(std::move(initialText)), _sources(std::move(sources)), _timer(clock.createTimer(this)) {
  // Each restart replaces the pending timeout, so a burst of keystrokes leads to one search, with
  // the query as it stands when the timer fires.
  _timer->setSingleShot(true);
  connect(_timer.get(), &ClockTimer::timeout, this, [this] {
    runDetached(runSearch(_query.trimmed()), lcEditor(), QStringLiteral("note link search"));
  });
}

// Defined here because the header only forward-declares the timer type, and the unique pointer
// needs the full type to delete it.
NoteLinkPickerModel::~NoteLinkPickerModel() = default;

void NoteLinkPickerModel::setQuery(const QString &text) {
  _query = text;
  _timer->stop();
  // This makes a search already under way stale at once, not only when the next one starts. If run
  // 2 is waiting and a key is typed, the counter becomes 3 and the answer of run 2 is dropped.
  ++_searchRun;
  // A blank query starts no search and ends the search state, which brings the chosen mode's list
  // back.
  if (text.trimmed().isEmpty()) {
    _results.clear();
    _searching = false;
  } else {
    // Set before the delay starts, so the list shows its waiting row during the 300 ms instead of
    // results for the older query.
    _searching = true;
    _timer->start(300);
  }
  Q_EMIT changed();
}

QCoro::Task<> NoteLinkPickerModel::runSearch(QString query) {
  const int run = ++_searchRun;
  // The model can be destroyed while the search is awaited; this local pointer still tells
  // afterwards.
  QPointer<NoteLinkPickerModel> self(this);
  QList<NoteMeta> found;
  try {
    if (_sources.search) found = co_await _sources.search(query);
  } catch (const std::exception &) {
    found.clear();  // a failing search shows no results
  }
  // The pointer is tested first, since reading the counter of a destroyed model would be invalid.
  if (!self || run != _searchRun) co_return;
  _results = found;
  _searching = false;
  Q_EMIT changed();
}

QCoro::Task<> NoteLinkPickerModel::openFolder(std::optional<QString> id) {
  _folder = id;
  _loading = true;
  // Announced before the wait, so the path and the waiting row appear at once. The notes of the
  // previous folder are still stored here, and the loading flag keeps them off the list.
  Q_EMIT changed();
  QPointer<NoteLinkPickerModel> self(this);
  QList<NoteMeta> notes;
  try {
    if (_sources.loadFolder) notes = co_await _sources.loadFolder(id);
  } catch (const std::exception &) {
    // A failed load ends like an empty folder, and the loading state is still cleared below.
    notes.clear();
  }
  // A later folder asked meanwhile wins: this answer is dropped.
  if (!self || _folder != id) co_return;
  _notes = notes;
  _loading = false;
  Q_EMIT changed();
}

QList<Folder> NoteLinkPickerModel::breadcrumb() const {
  QList<Folder> trail;
  std::optional<QString> at = _folder;
  // The size limit ends the walk when parent links form a loop. Two folders that name each other
  // as parent give three entries, and then the loop stops.
  while (at && trail.size() <= _sources.folders.size()) {
    const auto found = std::find_if(_sources.folders.begin(), _sources.folders.end(),
                                    [&](const Folder &folder) { return folder.id == *at; });
    // An unknown id ends the trail, which then starts at the highest folder that could be found.
    if (found == _sources.folders.end()) break;
    trail.prepend(*found);
    at = found->parentId;
  }
  return trail;
}

std::optional<QString> NoteLinkPickerModel::parentFolder() const {
  const QList<Folder> trail = breadcrumb();
  // With one folder or none in the trail the result is empty, which the folder loader takes as the
  // top level.
  if (trail.size() < 2) return std::nullopt;
  return trail.at(trail.size() - 2).id;
}

QList<Folder> NoteLinkPickerModel::subfolders() const {
  QList<Folder> children;
  for (const Folder &folder : _sources.folders)
    if (folder.parentId == _folder) children << folder;
  // Case is ignored; names that differ only in case have no fixed order between them.
  std::sort(children.begin(), children.end(),
            [](const Folder &a, const Folder &b) { return a.name.toLower() < b.name.toLower(); });
  return children;
}

const QList<NoteMeta> &NoteLinkPickerModel::modeNotes() const {
  switch (mode) {
    case Mode::recent: return _sources.recent;
    case Mode::shared: return _sources.shared;
    case Mode::shortcuts: return _sources.shortcuts;
    case Mode::browse: break;
  }
  // Browse mode leaves the switch and uses the notes of the last folder loaded. The result is a
  // reference into the model, so it changes with the next load.
  return _notes;
}

NoteLinkChoice NoteLinkPickerModel::pick(const NoteMeta &note) const {
  // A text of spaces counts as blank and gives way to the title. The title is passed on untrimmed
  // and may itself be blank, which the dialog deals with.
  const QString text = linkText.trimmed();
  return NoteLinkChoice{note.id, text.isEmpty() ? note.title : text};
}

namespace detail_note_link_picker {

// Draws the model and holds no rules about folders or searches. List rows refer to notes by their
// index in the shown list, so the two are cleared and filled together.
class PickerDialog final : public QDialog {
 public:
  PickerDialog(NoteLinkPickerModel *model, QWidget *parent) : QDialog(parent), _model(model) {
    const AppLocalizations &l10n = viewTexts(parent);
    setWindowTitle(l10n.linkToNote());
    auto *outer = new QVBoxLayout(this);
    // The picker's column is 480 x 520; the gaps between its parts are the ones given.
    auto *content = new QWidget(this);
    content->setFixedSize(480, 520);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    outer->addWidget(content);
    auto *text = new QLineEdit(model->linkText, this);
    text->setPlaceholderText(l10n.linkText());
    // The text goes straight into the model without a change signal, so typing here does not
    // rebuild the list.
    connect(text, &QLineEdit::textChanged, this, [this](const QString &value) { _model->linkText = value; });
    layout->addWidget(new QLabel(l10n.linkText(), this));
    layout->addWidget(text);
    layout->addSpacing(8);
    _search = new QLineEdit(this);
    _search->setPlaceholderText(l10n.search());
    _search->addAction(materialIcon(QStringLiteral("search"), palette().color(QPalette::PlaceholderText), 18),
                       QLineEdit::LeadingPosition);
    connect(_search, &QLineEdit::textChanged, model, &NoteLinkPickerModel::setQuery);
    layout->addWidget(_search);
    layout->addSpacing(8);
    _chips = new QWidget(this);
    auto *chipRow = new QHBoxLayout(_chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(6);
    auto *group = new QButtonGroup(this);
    const QList<QPair<QString, NoteLinkPickerModel::Mode>> modes{
        {l10n.folders(), NoteLinkPickerModel::Mode::browse},
        {l10n.recent(), NoteLinkPickerModel::Mode::recent},
        {l10n.sharedWithMe(), NoteLinkPickerModel::Mode::shared},
        {l10n.shortcuts(), NoteLinkPickerModel::Mode::shortcuts}};
    // Choice chips: outlined at rest; the chosen one filled in the secondary container with a tick,
    // in the colours of the theme the dialog opens in.
    const ColorScheme &scheme = schemeOfPalette(palette());
    const QColor tick = QColor::fromRgba(scheme.onSecondaryContainer);
    const QString chipSheet =
        QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; padding: 5px 12px; background: transparent; "
                       "color: %2; } QPushButton:checked { border-color: %3; background: %3; color: %4; }")
            .arg(QColor::fromRgba(scheme.outlineVariant).name(), QColor::fromRgba(scheme.onSurfaceVariant).name(),
                 QColor::fromRgba(scheme.secondaryContainer).name(), tick.name());
    for (const auto &[label, mode] : modes) {
      auto *chip = new QPushButton(label, _chips);
      chip->setCheckable(true);
      chip->setStyleSheet(chipSheet);
      chip->setIconSize(QSize(18, 18));
      // Connected before the initial check below, so the chip that starts out chosen gets its tick
      // too.
      connect(chip, &QPushButton::toggled, chip,
              [chip, tick](bool on) { chip->setIcon(on ? materialIcon(QStringLiteral("check"), tick, 18) : QIcon()); });
      chip->setChecked(mode == model->mode);
      // A button group is exclusive by default: checking one chip unchecks the others.
      group->addButton(chip);
      // The click signal comes only from the chip pressed; the toggle signal would also fire for
      // the chip that loses its tick. Setting the mode emits nothing, hence the direct refresh.
      connect(chip, &QPushButton::clicked, this, [this, mode] {
        _model->mode = mode;
        refresh();
      });
      chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    layout->addWidget(_chips);
    layout->addSpacing(4);
    // The header: a row 32 high (the up button and the path), then a 1 px divider.
    _header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(_header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(0);
    auto *headerLine = new QWidget(_header);
    headerLine->setFixedHeight(32);
    headerColumn->addWidget(headerLine);
    auto *divider = new QFrame(_header);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    divider->setBackgroundRole(QPalette::Mid);
    headerColumn->addWidget(divider);
    auto *headerRow = new QHBoxLayout(headerLine);
    headerRow->setContentsMargins(0, 0, 0, 0);
    _up = new QToolButton(headerLine);
    _up->setIcon(materialIcon(QStringLiteral("arrow_upward"), palette().color(QPalette::Text), 18));
    _up->setToolTip(l10n.rootFolder());
    // The parent is worked out at the moment of the click, from the folder that is then open.
    connect(_up, &QToolButton::clicked, this, [this] {
      runDetached(_model->openFolder(_model->parentFolder()), lcEditor(), QStringLiteral("note link folder"));
    });
    headerRow->addWidget(_up);
    _crumb = new QLabel(headerLine);
    headerRow->addWidget(_crumb, 1);
    layout->addWidget(_header);
    _list = new QListWidget(this);
    connect(_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { activate(item); });
    // What counts as activation depends on the platform, such as a double click or the Enter key;
    // this makes a single click enough.
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { activate(item); });
    layout->addWidget(_list, 1);
    auto *buttons = new QDialogButtonBox(this);
    // Rejecting leaves the choice empty, which the waiting caller receives as no result.
    connect(buttons->addButton(l10n.cancel(), QDialogButtonBox::RejectRole), &QPushButton::clicked, this,
            &QDialog::reject);
    outer->addWidget(buttons);
    connect(model, &NoteLinkPickerModel::changed, this, [this] { refresh(); });
    _search->setFocus();
    // The first fill comes last, because it touches the chips, header and list created above.
    refresh();
  }
  const std::optional<NoteLinkChoice> &choice() const { return _choice; }

 private:
  void activate(QListWidgetItem *item) {
    // The folder id is tested first: a folder row has no note index, and a missing index reads as
    // 0, which would pick the first note. The id is copied because opening the folder rebuilds the
    // list and deletes the item.
    const QString folder = item->data(Qt::UserRole + 1).toString();
    if (!folder.isEmpty()) {
      runDetached(_model->openFolder(folder), lcEditor(), QStringLiteral("note link folder"));
      return;
    }
    const int index = item->data(Qt::UserRole).toInt();
    // A muted row also reads as index 0, but it appears only when no notes are shown, so this
    // check turns it away.
    if (index < 0 || index >= _shown.size()) return;
    _choice = _model->pick(_shown.at(index));
    // A note without a title is linked by the text that stands for it in the lists.
    if (_choice->text.trimmed().isEmpty()) _choice->text = viewTexts(parentWidget()).untitled();
    accept();
  }

  void refresh() {
    const AppLocalizations &l10n = viewTexts(parentWidget());
    // A query that is not blank overrides the mode: chips and header are hidden, and the mode
    // itself is kept for when the query is cleared.
    const bool searching = !_model->query().trimmed().isEmpty();
    _chips->setVisible(!searching);
    const bool browsing = !searching && _model->mode == NoteLinkPickerModel::Mode::browse;
    _header->setVisible(browsing);
    _up->setVisible(bool(_model->currentFolder()));
    QStringList names;
    for (const Folder &folder : _model->breadcrumb()) names << folder.name;
    _crumb->setText(l10n.rootFolder() + (names.isEmpty() ? QString() : QStringLiteral(" › ") + names.join(QStringLiteral(" › "))));
    _list->clear();
    _shown.clear();
    const QColor icon = palette().color(QPalette::PlaceholderText);
    auto addNotes = [&](const QList<NoteMeta> &notes) {
      for (const NoteMeta &note : notes) {
        auto *item = new QListWidgetItem(materialIcon(QStringLiteral("description"), icon, 18),
                                         note.title.trimmed().isEmpty() ? l10n.untitled() : note.title, _list);
        // The index is read before the note is appended, so the first note gets 0 and matches its
        // place in the shown list.
        item->setData(Qt::UserRole, int(_shown.size()));
        _shown << note;
      }
    };
    auto muted = [&](const QString &text) {
      auto *item = new QListWidgetItem(text, _list);
      // Without flags the row can be neither selected nor activated.
      item->setFlags(Qt::NoItemFlags);
    };
    if (searching) {
      if (_model->searching()) {
        muted(QStringLiteral("…"));
      } else if (_model->results().isEmpty()) {
        muted(l10n.noResults());
      } else {
        addNotes(_model->results());
      }
      return;
    }
    if (!browsing) {
      if (_model->modeNotes().isEmpty()) muted(l10n.noResults());
      addNotes(_model->modeNotes());
      return;
    }
    if (_model->loading()) {
      muted(QStringLiteral("…"));
      // Returning here keeps the previous folder's notes from appearing under the new path.
      return;
    }
    for (const Folder &folder : _model->subfolders()) {
      // The name on one line, cut where it is too long, and the chevron at the row's end.
      auto *item = new QListWidgetItem(_list);
      item->setData(Qt::UserRole + 1, folder.id);
      // The item has no text of its own, as the row widget draws the name, so assistive tools need
      // it here.
      item->setData(Qt::AccessibleTextRole, folder.name);
      auto *row = new QWidget(_list);
      row->setObjectName(QStringLiteral("folderRow"));
      auto *line = new QHBoxLayout(row);
      line->setContentsMargins(4, 0, 4, 0);
      line->setSpacing(8);
      auto *folderIcon = new QLabel(row);
      folderIcon->setPixmap(materialIconPixmap(QStringLiteral("folder"), icon, 18, devicePixelRatioF()));
      line->addWidget(folderIcon);
      line->addWidget(new ElidedLabel(folder.name, row), 1);
      auto *chevron = new QLabel(row);
      chevron->setObjectName(QStringLiteral("folderChevron"));
      chevron->setPixmap(materialIconPixmap(QStringLiteral("chevron_right"), icon, 18, devicePixelRatioF()));
      line->addWidget(chevron);
      // The list takes the row height from this hint and not from the widget placed in the row.
      item->setSizeHint(QSize(0, 32));
      _list->setItemWidget(item, row);
    }
    addNotes(_model->folderNotes());
    // The count includes subfolders, so the message appears only when the folder holds neither
    // folders nor notes.
    if (_list->count() == 0) muted(l10n.noNotes());
  }

  // Not deleted here; the function that opens the dialog makes the model its child.
  NoteLinkPickerModel *_model;
  QLineEdit *_search;
  QWidget *_chips;
  QWidget *_header;
  QToolButton *_up;
  QLabel *_crumb;
  QListWidget *_list;
  QList<NoteMeta> _shown;
  std::optional<NoteLinkChoice> _choice;
};

}  // namespace detail_note_link_picker

QCoro::Task<std::optional<NoteLinkChoice>> showNoteLinkPicker(QWidget *context, QString initialText,
                                                              NoteLinkPickerSources sources, Clock &clock) {
  // The dialog needs the model to be built and the model needs the dialog as its parent, so it
  // starts without one and is attached afterwards.
  auto *model = new NoteLinkPickerModel(std::move(sources), std::move(initialText), clock);
  QPointer<detail_note_link_picker::PickerDialog> dialog = new detail_note_link_picker::PickerDialog(model, context);
  model->setParent(dialog.data());
  // Started once the dialog listens for changes, so it sees both the loading state and the answer.
  runDetached(model->openFolder(std::nullopt), lcEditor(), QStringLiteral("note link folder"));
  dialog->open();
  co_await qCoro(dialog.data(), &QDialog::finished);
  // The dialog is a child of the context widget and can be destroyed with it during the wait; that
  // counts as no choice.
  if (!dialog) co_return std::nullopt;
  const std::optional<NoteLinkChoice> choice = dialog->choice();
  // Deletion is put off because this code may be resumed from within the dialog's own finished
  // signal. The choice has been copied by then.
  dialog->deleteLater();
  co_return choice;
}
