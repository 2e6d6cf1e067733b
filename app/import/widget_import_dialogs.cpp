/*
 * Shows the import's questions, progress and problem lists as window-modal dialogs. A question is
 * a coroutine: it builds its dialog, opens it, suspends until the dialog finishes and turns the
 * result into an answer, while a guard object schedules the deletion. The progress and listing
 * dialogs have no awaiting coroutine; they are held in members between their show, update and
 * close calls. Their Cancel buttons differ: the progress one sets a flag for the run to poll, the
 * listing one calls a callback at most once.
 */
#include "app/import/widget_import_dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QAbstractItemDelegate>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <utility>
#include <qcoro/qcorosignal.h>

#include "app/import/enex_picker_dialog.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/button_kind.h"
#include "app/widgets/busy_ring.h"
#include "app/widgets/choice_row.h"
#include "app/theme/material_icons.h"
#include "app/widgets/shell_dialogs.h"
#include "engine/infra/detached_task.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_LOGGING_CATEGORY(lcImportDialogs, "import")

namespace detail_widget_import_dialogs {

QDialog *makeDialog(QWidget *window, const QString &name, const QString &title) {
  return makeWindowModalDialog(window, name, title);
}

QLabel *titleLabel(const QString &text, QWidget *parent) { return dialogTitleLabel(text, parent); }

QFont smaller(QFont font) {
  font.setPointSizeF(font.pointSizeF() * 0.9);
  return font;
}

// Deletes the dialog once the awaiting coroutine is done with its answer.
struct Cleanup {
  // A QPointer, because the parent window may delete the dialog while the coroutine still waits.
  // The deletion is deferred, since the dialog's finished signal may still be on the call stack
  // when the coroutine ends.
  QPointer<QDialog> dialog;
  ~Cleanup() {
    if (dialog) dialog->deleteLater();
  }
};

// open() returns at once, so the event loop keeps running while this waits for the result code.
// Callers that read widgets afterwards check their own QPointer first, as the dialog may be gone
// by then.
QCoro::Task<int> run(QPointer<QDialog> dialog) {
  dialog->open();
  const int result = co_await qCoro(dialog.data(), &QDialog::finished);
  co_return result;
}

// Neither Escape nor the close button ends it: only its own buttons (or the import) do.
class StayingDialog final : public QDialog {
 public:
  using QDialog::QDialog;
  // Escape arrives here as reject(), so doing nothing keeps the dialog open. Buttons of such a
  // dialog must therefore end it with accept(), even the cancelling ones.
  void reject() override {}

 protected:
  void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

// The target drop-down's list: each folder 16 further in per level below the top, drawn as the
// drop-down draws its items otherwise (cut with "…"); a chosen row keeps its mark over its full width.
constexpr int folderDepthRole = Qt::UserRole + 1;
class IndentedFolderDelegate final : public QAbstractItemDelegate {
 public:
  // `drawn` does the real painting and measuring; this class only shifts and widens what it is
  // given.
  IndentedFolderDelegate(QAbstractItemDelegate *drawn, QObject *parent) : QAbstractItemDelegate(parent), _drawn(drawn) {}
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    // A row without a stored depth, such as the top-level one, yields 0 and is drawn unshifted;
    // depth 2 gives 32.
    const int indent = 16 * index.data(folderDepthRole).toInt();
    // The items lie on the list's window colour (its chosen one on the highlight): the room
    // before a subfolder's name takes the same.
    if (indent > 0)
      painter->fillRect(QRect(option.rect.left(), option.rect.top(), indent, option.rect.height()),
                        (option.state & QStyle::State_Selected) ? option.palette.highlight() : option.palette.window());
    QStyleOptionViewItem indented = option;
    // setLeft moves only the left edge, so the right edge stays in place and a deep folder's name
    // has less room before it is cut.
    indented.rect.setLeft(option.rect.left() + indent);
    _drawn->paint(painter, indented, index);
  }
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    // Adds the same indent to the width, so measuring and painting agree.
    return _drawn->sizeHint(option, index) + QSize(16 * index.data(folderDepthRole).toInt(), 0);
  }

 private:
  // Not owned; it has to outlive this delegate.
  QAbstractItemDelegate *_drawn;
};

// One answer of the duplicate dialog, and what it answers with "for all remaining" ticked.
struct DuplicateRow {
  const char *name;
  QString icon;
  QString label;
  DupChoice one;
  DupChoice remaining;
};

}  // namespace detail_widget_import_dialogs

WidgetImportDialogs::WidgetImportDialogs(QWidget *window, std::function<const AppLocalizations &()> texts)
    : _window(window), _texts(std::move(texts)) {}

WidgetImportDialogs::~WidgetImportDialogs() {
  // Hides the progress and schedules its deletion; without an open progress this does nothing.
  closeProgress();
  // The window goes while a file is listed: the read stops too.
  if (_listingCancel) std::exchange(_listingCancel, {})();
  // Has to follow the cancel call above, because closeListing drops the callback without calling
  // it.
  closeListing();
}

QCoro::Task<std::optional<QString>> WidgetImportDialogs::chooseOption(QString title, QList<ImportChoice> options) {
  namespace d = detail_widget_import_dialogs;
  QPointer<QDialog> dialog = d::makeDialog(_window, QStringLiteral("importChooser"), title);
  d::Cleanup cleanup{dialog};
  auto *column = new QVBoxLayout(dialog);
  column->setSpacing(0);
  column->addWidget(d::titleLabel(title, dialog));
  column->addSpacing(12);
  // Shared by the coroutine and the click handlers, so the string lives as long as either of them
  // needs it.
  auto answer = std::make_shared<QString>();
  for (const ImportChoice &option : options) {
    auto *button = new ChoiceRow(option.icon, option.label, dialog);
    button->setObjectName(QStringLiteral("importOption_") + option.value);
    // The option's value is copied into the handler, since the loop's reference is gone when the
    // click comes. The answer is stored before accept(), whose finished signal lets the waiting
    // coroutine read it.
    QObject::connect(button, &ChoiceRow::clicked, dialog, [dialog, answer, value = option.value] {
      *answer = value;
      dialog->accept();
    });
    column->addWidget(button);
  }
  column->addSpacing(12);
  // Cancel, like Escape, closes without an answer.
  auto *buttons = new QDialogButtonBox(dialog);
  addTextButton(buttons, _texts().cancel())->setObjectName(QStringLiteral("importChooserCancel"));
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  column->addWidget(buttons);
  const int result = co_await d::run(dialog);
  // The answer does not live in a widget, so the dialog itself need not be checked here.
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return *answer;
}

// The result has two layers: the outer one is empty when the question was cancelled, the inner one
// when the top level was chosen. Collapsing them would turn a cancel into an import at the top
// level.
QCoro::Task<std::optional<std::optional<QString>>> WidgetImportDialogs::chooseTarget(ImportTargetQuestion question) {
  namespace d = detail_widget_import_dialogs;
  const AppLocalizations &t = _texts();
  QPointer<QDialog> dialog = d::makeDialog(_window, QStringLiteral("importTargetDialog"), t.importTargetTitle());
  d::Cleanup cleanup{dialog};
  // The gaps are the dialog's own: 12 above the drop-down, 4 below it; the style's spacing elsewhere.
  auto *column = new QVBoxLayout(dialog);
  // The layout's own spacing is set to 0 below, so the style's value is read here and added by
  // hand where it is wanted.
  const int spacing = dialog->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, dialog);
  column->setSpacing(0);
  column->addWidget(d::titleLabel(t.importTargetTitle(), dialog));
  column->addSpacing(spacing);
  column->addWidget(new QLabel(t.importTargetSubtitle(question.count), dialog));
  column->addSpacing(12);
  auto *folders = new QComboBox(dialog);
  folders->setObjectName(QStringLiteral("importTargetFolder"));
  folders->setMinimumWidth(320);
  // The width follows the minimum contents length and not the longest entry, so a long folder name
  // cannot stretch the dialog.
  folders->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Wraps the delegate the drop-down has at this moment; the argument is read before the new one
  // is set.
  folders->setItemDelegate(new d::IndentedFolderDelegate(folders->itemDelegate(), folders));
  // Rebuilds the whole list and picks a row. It is used for the first filling and again after a
  // folder is made, so it captures the widget pointer and the root's name by value.
  auto fill = [folders, root = t.rootFolder()](const QList<FolderTreeEntry> &entries,
                                               const std::optional<QString> &selected) {
    folders->clear();
    // The top level is always row 0 and carries an empty id, which `selection` below turns back
    // into none.
    folders->addItem(root, QString());
    for (const FolderTreeEntry &entry : entries) {
      folders->addItem(entry.folder.name, entry.folder.id);
      // The depth goes into a role of its own, so the item's text remains the plain folder name.
      folders->setItemData(folders->count() - 1, entry.depth, d::folderDepthRole);
    }
    // findData gives -1 for a preselected folder that is not in the list; the top level is chosen
    // then.
    const int at = selected ? folders->findData(*selected) : 0;
    folders->setCurrentIndex(at < 0 ? 0 : at);
  };
  fill(question.folders, question.preselected);
  column->addWidget(folders);
  column->addSpacing(4);
  auto *create = new QPushButton(materialIcon(QStringLiteral("create_new_folder"), dialog->palette().color(QPalette::Highlight), 20),
                                 t.newFolder(), dialog);
  create->setObjectName(QStringLiteral("importNewFolder"));
  setButtonKind(create, ButtonKind::text);
  // Push buttons in a dialog are auto-default otherwise, and Enter could then create a folder
  // instead of confirming the import.
  create->setAutoDefault(false);
  column->addWidget(create, 0, Qt::AlignLeft);
  column->addSpacing(spacing);
  auto selection = [folders]() -> std::optional<QString> {
    const QString id = folders->currentData().toString();
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
  };
  // The folder list grows with every folder made here; the question keeps the creator.
  auto shown = std::make_shared<QList<FolderTreeEntry>>(question.folders);
  auto newFolder = question.newFolder;
  // The handler holds copies of all it needs. The parent of the new folder is whatever is selected
  // at the moment of the click.
  QObject::connect(create, &QPushButton::clicked, dialog, [dialog, newFolder, selection, fill, shown] {
    if (!newFolder) return;
    // The lambda captures nothing on purpose: parameters are copied into the coroutine's frame,
    // while captures would belong to a closure that is destroyed when the click handler returns.
    auto make = [](QPointer<QDialog> dialog, decltype(newFolder) newFolder, std::optional<QString> parent,
                   decltype(fill) fill, std::shared_ptr<QList<FolderTreeEntry>> shown) -> QCoro::Task<> {
      auto creating = newFolder(parent);
      const std::optional<Folder> made = co_await std::move(creating);
      // The dialog may have closed while the name was asked or the folder created; `fill` would
      // then touch a deleted drop-down. None means cancelled or failed, and the list stays as it
      // was.
      if (!dialog || !made) co_return;
      // The tree is ordered anew from the plain folders plus the new one, which gives that folder
      // its proper place and depth. The result is kept in `shown`, so a second new folder builds
      // on the first.
      QList<Folder> all;
      for (const FolderTreeEntry &entry : *shown) all.append(entry.folder);
      all.append(*made);
      *shown = orderedFolderTree(all);
      // Selects the folder just made, so confirming right away imports into it.
      fill(*shown, made->id);
    };
    // A click handler cannot await, so the task runs detached.
    runDetached(make(dialog, newFolder, selection(), fill, shown), lcImportDialogs(), QStringLiteral("new folder"));
  });
  auto *buttons = new QDialogButtonBox(dialog);
  addTextButton(buttons, t.cancel());
  addFilledButton(buttons, t.importMenu())->setObjectName(QStringLiteral("importTargetOk"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  column->addWidget(buttons);
  const int result = co_await d::run(dialog);
  // `selection` reads the drop-down, a child of the dialog, so the dialog must still exist as well
  // as have been accepted.
  if (result != QDialog::Accepted || !dialog) co_return std::nullopt;
  co_return std::optional<std::optional<QString>>(selection());
}

QCoro::Task<DupChoice> WidgetImportDialogs::askDuplicate(DuplicateNote question) {
  namespace d = detail_widget_import_dialogs;
  const AppLocalizations &t = _texts();
  // Escape and the close button have no effect here, so the question ends through one of its
  // choices or its cancel button.
  QPointer<QDialog> dialog = new d::StayingDialog(_window ? _window->window() : nullptr);
  dialog->setObjectName(QStringLiteral("importDuplicateDialog"));
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(t.importDuplicateTitle());
  d::Cleanup cleanup{dialog};
  auto *outer = new QVBoxLayout(dialog);
  outer->addWidget(d::titleLabel(t.importDuplicateTitle(), dialog));
  // The question and choices scroll, while the title and the cancel button stay outside and remain
  // reachable however long the text gets.
  auto *scroll = new QScrollArea(dialog);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *content = new QWidget(scroll);
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  auto *body = new QLabel(t.importDuplicateBody(question.title), content);
  body->setWordWrap(true);
  column->addWidget(body);
  if (question.folderName) {
    column->addSpacing(4);
    auto *where = new QLabel(t.importDuplicateLocation(*question.folderName), content);
    where->setObjectName(QStringLiteral("importDuplicateLocation"));
    where->setFont(d::smaller(where->font()));
    column->addWidget(where);
  }
  column->addSpacing(12);
  auto *all = new QCheckBox(t.importDuplicateAll(), content);
  all->setObjectName(QStringLiteral("importDuplicateAll"));
  // Starts as skip, the answer that adds nothing.
  auto answer = std::make_shared<DupChoice>(DupChoice::skip);
  using Row = d::DuplicateRow;
  // Each row pairs its single answer with the one for all remaining notes, so a new choice needs
  // both values.
  QList<Row> rows{{"add", QStringLiteral("add"), t.importDuplicateAdd(), DupChoice::addAgain, DupChoice::addAllRemaining},
                  {"addNumbered", QStringLiteral("format_list_numbered"), t.importDuplicateAddNumbered(),
                   DupChoice::addNumbered, DupChoice::addNumberedAllRemaining},
                  {"skip", QStringLiteral("block"), t.importDuplicateSkip(), DupChoice::skip,
                   DupChoice::skipAllRemaining}};
  // Moving is offered only when the existing copy lies elsewhere; within the target folder it
  // would change nothing.
  if (!question.sameFolder)
    rows.append({"move", QStringLiteral("drive_file_move"), t.importDuplicateMove(), DupChoice::move,
                 DupChoice::moveAllRemaining});
  for (const Row &row : rows) {
    // Dense choices: 4 above and below.
    auto *button = new ChoiceRow(row.icon, row.label, content, 4);
    button->setObjectName(QStringLiteral("importDuplicate_") + QLatin1String(row.name));
    // The check box is read at the click, not when the row is built. With it ticked, the skip row
    // answers skipAllRemaining; without it, skip.
    QObject::connect(button, &ChoiceRow::clicked, dialog,
                     [dialog, answer, all, one = row.one, remaining = row.remaining] {
                       *answer = all->isChecked() ? remaining : one;
                       dialog->accept();
                     });
    column->addWidget(button);
  }
  auto *line = new QFrame(content);
  line->setFrameShape(QFrame::HLine);
  column->addWidget(line);
  column->addWidget(all);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  auto *buttons = new QDialogButtonBox(dialog);
  // With the action role the button box emits neither accepted nor rejected for this button, so it
  // gets its own handler below.
  QPushButton *cancel = buttons->addButton(t.importDuplicateCancel(), QDialogButtonBox::ActionRole);
  cancel->setObjectName(QStringLiteral("importDuplicateCancel"));
  // Ends through accept() because reject() does nothing in this dialog. The stored value, not the
  // result code, is what tells a cancel from the other choices.
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog, answer] {
    *answer = DupChoice::cancel;
    dialog->accept();
  });
  outer->addWidget(buttons);
  const int result = co_await d::run(dialog);
  // Any end other than accept() counts as skip for this one note and does not cancel the run.
  co_return result == QDialog::Accepted ? *answer : DupChoice::skip;
}

// Confirming an empty field answers an empty string, which differs from the none of a cancel. The
// text is returned as typed, without trimming.
QCoro::Task<std::optional<QString>> WidgetImportDialogs::promptName(QString title, QString label) {
  namespace d = detail_widget_import_dialogs;
  const AppLocalizations &t = _texts();
  QPointer<QDialog> dialog = d::makeDialog(_window, QStringLiteral("importNameDialog"), title);
  d::Cleanup cleanup{dialog};
  auto *column = new QVBoxLayout(dialog);
  // The window's text prompt: the field under its label, Cancel and a filled OK.
  column->addWidget(d::titleLabel(title, dialog));
  column->addWidget(new QLabel(label, dialog));
  auto *field = new QLineEdit(dialog);
  field->setObjectName(QStringLiteral("dialogField"));
  field->setPlaceholderText(label);
  field->setMinimumWidth(280);
  column->addWidget(field);
  auto *buttons = new QDialogButtonBox(dialog);
  addTextButton(buttons, t.cancel());
  addFilledButton(buttons, t.ok());
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  column->addWidget(buttons);
  const int result = co_await d::run(dialog);
  // The field belongs to the dialog, so it may be read only while the dialog exists.
  if (result != QDialog::Accepted || !dialog) co_return std::nullopt;
  co_return field->text();
}

void WidgetImportDialogs::showProgress(int done, int total) {
  namespace d = detail_widget_import_dialogs;
  const QString text = _texts().importingProgress(done, total);
  // With a progress already open only the text changes. The cancel flag is left alone, so an
  // update cannot undo a cancel that was clicked in between.
  if (_progress && _progressLabel) {
    _progressLabel->setText(text);
    return;
  }
  // Reached only when a new dialog is built, so a cancel from an earlier run does not stop this
  // one.
  _progressCancelled = false;
  auto *dialog = new d::StayingDialog(_window ? _window->window() : nullptr);
  dialog->setObjectName(QStringLiteral("importProgress"));
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(_texts().importMenu());
  // CustomizeWindowHint is what lets the close button be taken off the title bar; here it would
  // have no effect anyway.
  dialog->setWindowFlags((dialog->windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
  auto *row = new QHBoxLayout(dialog);
  // The gaps are the dialog's own.
  row->setSpacing(0);
  // Busy: the count beside it says how far.
  row->addWidget(new BusyRing(22, dialog, 2.5));
  row->addSpacing(16);
  _progressLabel = new QLabel(text, dialog);
  row->addWidget(_progressLabel);
  // Stops the run after the note at hand; what was imported stays.
  auto *cancel = new QPushButton(_texts().cancel(), dialog);
  cancel->setObjectName(QStringLiteral("importProgressCancel"));
  row->addSpacing(16);
  row->addWidget(cancel);
  // Only records the wish; the dialog stays until closeProgress is called. The disabled button
  // shows that the click was taken.
  QObject::connect(cancel, &QPushButton::clicked, dialog, [this, cancel] {
    _progressCancelled = true;
    cancel->setEnabled(false);
  });
  _progress = dialog;
  dialog->open();
}

// May be called repeatedly or with nothing open. The cancel flag keeps its value here and is
// cleared by the next new progress.
void WidgetImportDialogs::closeProgress() {
  if (_progress) {
    _progress->hide();
    // Hidden at once but deleted later, as the call may come while one of the dialog's own events
    // is being handled.
    _progress->deleteLater();
  }
  // Cleared now and not when the deletion happens, so a showProgress right after this builds a new
  // dialog instead of updating the hidden one.
  _progress = nullptr;
  _progressLabel = nullptr;
}

void WidgetImportDialogs::openListing(std::function<void()> onCancel) {
  namespace d = detail_widget_import_dialogs;
  // Comes before the new callback is stored, because closing clears `_listingCancel`. An earlier
  // listing's callback is dropped uncalled.
  closeListing();
  const AppLocalizations &t = _texts();
  _listingCancel = std::move(onCancel);
  auto *dialog = new d::StayingDialog(_window ? _window->window() : nullptr);
  dialog->setObjectName(QStringLiteral("enexListing"));
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(t.importMenu());
  dialog->setWindowFlags((dialog->windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
  auto *column = new QVBoxLayout(dialog);
  column->addWidget(d::titleLabel(t.notesLoading(), dialog));
  _listingFile = new QLabel(dialog);
  _listingFile->setObjectName(QStringLiteral("enexListingFile"));
  column->addWidget(_listingFile);
  _listingBar = new QProgressBar(dialog);
  _listingBar->setObjectName(QStringLiteral("enexListingBar"));
  _listingBar->setRange(0, 0);  // busy until the first figures come
  _listingBar->setTextVisible(false);
  _listingBar->setMinimumWidth(360);
  column->addWidget(_listingBar);
  auto *row = new QHBoxLayout;
  _listingCount = new QLabel(dialog);
  _listingCount->setObjectName(QStringLiteral("enexListingCount"));
  _listingCount->setFont(d::smaller(_listingCount->font()));
  row->addWidget(_listingCount, 1);
  // Stops the read at once; nothing of the files opens.
  auto *cancel = new QPushButton(t.cancel(), dialog);
  cancel->setObjectName(QStringLiteral("enexListingCancel"));
  row->addWidget(cancel);
  column->addLayout(row);
  // Cancelling does not close the dialog by itself; that is left to closeListing.
  QObject::connect(cancel, &QPushButton::clicked, dialog, [this, cancel] {
    cancel->setEnabled(false);
    // The member is emptied before the callback runs. The callback may therefore close the listing
    // itself, and neither a second click nor the destructor can call it again.
    if (_listingCancel) std::exchange(_listingCancel, {})();
  });
  _listing = dialog;
  dialog->open();
}

void WidgetImportDialogs::updateListing(QString fileName, EnexListingProgress progress) {
  // Figures that arrive after the listing was closed are ignored; the labels and the bar below
  // belong to its dialog.
  if (!_listing) return;
  _listingFile->setText(fileName);
  QString count = _texts().enexNotebookSubtitle(progress.notes);
  // A size of 0 would divide by zero below, so only the note count is shown then and the bar stays
  // busy.
  if (progress.size > 0) {
    count = enexHumanSize(progress.bytesRead) + QStringLiteral(" / ") + enexHumanSize(progress.size) +
            QStringLiteral(" · ") + count;
    // The bar counts in thousandths because its value is an int, which the byte count of a large
    // file could overflow. 3,000,000 of 4,000,000 bytes give 750; the minimum caps the value if
    // more is read than the stated size.
    _listingBar->setRange(0, 1000);
    _listingBar->setValue(int(std::min<qint64>(1000, progress.bytesRead * 1000 / progress.size)));
  } else {
    _listingBar->setRange(0, 0);
  }
  _listingCount->setText(count);
}

void WidgetImportDialogs::closeListing() {
  // Dropped without a call: closing the listing is not a cancel.
  _listingCancel = {};
  if (_listing) {
    _listing->hide();
    _listing->deleteLater();
  }
  // This pointer is what updateListing checks, so clearing it also shuts off the labels and the
  // bar of the old dialog.
  _listing = nullptr;
}

void WidgetImportDialogs::showProblems(QList<ImportProblem> problems) { showProblemsOver(_window, std::move(problems)); }

// `over` is the parent the list is modal to: the window itself or, for problems met while reading
// ENEX files, the open picker.
void WidgetImportDialogs::showProblemsOver(QWidget *over, QList<ImportProblem> problems) {
  namespace d = detail_widget_import_dialogs;
  const AppLocalizations &t = _texts();
  const QString title = t.importErrorsTitle(problems.size());
  QDialog *dialog = d::makeDialog(over, QStringLiteral("importProblems"), title);
  // No coroutine waits for this dialog, so it deletes itself once it is closed.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto *column = new QVBoxLayout(dialog);
  column->addWidget(d::titleLabel(title, dialog));
  // Grouped by reason, in the order each reason first came up.
  QStringList reasons;
  // The hash has no order of its own; `reasons` keeps the order in which the groups are shown.
  QHash<QString, QStringList> subjects;
  for (const ImportProblem &problem : problems) {
    // Must be asked before the next line, which creates the entry. Problems with the reasons A, B,
    // A give the groups A with two subjects and B with one.
    if (!subjects.contains(problem.reason)) reasons.append(problem.reason);
    subjects[problem.reason].append(problem.subject);
  }
  auto *scroll = new QScrollArea(dialog);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The fixed width gives the wrapped labels a width to break at, so long subjects grow downwards.
  scroll->setFixedWidth(460);
  auto *list = new QWidget(scroll);
  auto *lines = new QVBoxLayout(list);
  for (const QString &reason : reasons) {
    const QStringList &group = subjects.value(reason);
    QString heading = reason;
    // Three subjects under one reason add " (3×)" to the heading; a single one adds nothing.
    if (group.size() >= 2) heading += QStringLiteral(" (") + QString::number(group.size()) + QStringLiteral("×)");
    auto *head = new QLabel(heading, list);
    head->setObjectName(QStringLiteral("importProblemReason"));
    QFont bold = head->font();
    bold.setBold(true);
    head->setFont(bold);
    head->setWordWrap(true);
    lines->addWidget(head);
    for (const QString &subject : group) {
      auto *line = new QLabel(QStringLiteral("• ") + subject, list);
      line->setObjectName(QStringLiteral("importProblemSubject"));
      line->setFont(d::smaller(line->font()));
      line->setForegroundRole(QPalette::PlaceholderText);
      line->setContentsMargins(8, 0, 0, 0);
      line->setWordWrap(true);
      lines->addWidget(line);
    }
  }
  // Takes up the spare height, so a short list stays at the top.
  lines->addStretch(1);
  scroll->setWidget(list);
  column->addWidget(scroll);
  auto *buttons = new QDialogButtonBox(dialog);
  buttons->addButton(t.ok(), QDialogButtonBox::AcceptRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  column->addWidget(buttons);
  dialog->open();
}

QCoro::Task<> WidgetImportDialogs::showEnexPicker(QList<EnexFile> files, QList<ImportProblem> problems,
                                                  std::function<QCoro::Task<bool>(EnexSelection selection)> onImport) {
  // Stays empty when reading met no problems, and no list is opened then.
  std::function<void(QWidget *)> onShown;
  if (!problems.isEmpty())
    onShown = [this, problems = std::move(problems)](QWidget *picker) { showProblemsOver(picker, problems); };
  // Completes when the picker closes. Showing the problems from its callback puts them over the
  // picker, which would otherwise block a list opened on the window beneath.
  auto showing = showEnexPickerDialog(_window, _texts(), std::move(files), std::move(onImport), std::move(onShown));
  co_await std::move(showing);
}
