/*
 * Asks the questions of the note actions in modal dialogs, each built in code, opened and awaited
 * in a coroutine, so that the caller gets the answer as the task's result without a nested event
 * loop. The dialog methods share one path: build the dialog under the context's window, hand it to
 * a cleanup guard, connect its buttons to accept or reject, await it, then read the answer. The
 * dialog is held by a weak pointer, as the window may destroy it during the wait; a method that
 * reads child widgets afterwards checks that pointer first. Where a click inside a list is the
 * answer, the handler stores it in a shared optional before closing the dialog. The PIN and
 * language questions are passed on to their own prompts.
 */
#include "app/note_actions/note_action_dialogs.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>
#include <algorithm>

#include "app/l10n/app_localizations.h"
#include "app/lock/app_pin_prompts.h"
#include "app/note_actions/image_gallery.h"
#include "app/note_actions/version_preview_model.h"
#include "app/data/note_date_format.h"
#include "app/page/editor_page.h"
#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"
#include "app/widgets/busy_ring.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/elided_label.h"
#include "app/widgets/section_splitter.h"
#include "app/widgets/shell_dialogs.h"
#include "engine/infra/clock.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace detail_note_action_dialogs {

// Parents the dialog to the context's top-level window, not to the context itself, so it is modal
// over the whole window. A null context gives a dialog without a parent. The caller owns the
// result and hands it to a DialogCleanup.
QDialog *makeDialog(QWidget *context, const QString &title) {
  auto *dialog = new QDialog(context ? context->window() : nullptr);
  dialog->setModal(true);
  dialog->setWindowTitle(title);
  return dialog;
}

// The scale multiplies the point size of the label's own font, so the title follows the
// application font: 10 pt at the default 1.25 becomes 12.5 pt.
QLabel *titleLabel(const QString &text, QWidget *parent, double scale = 1.25) {
  auto *label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * scale);
  label->setFont(font);
  label->setWordWrap(true);
  return label;
}

QPushButton *filledButton(QDialogButtonBox *box, const QString &text) { return addFilledButton(box, text); }

QPushButton *textButton(QDialogButtonBox *box, const QString &text) { return addTextButton(box, text); }

// Deletes the dialog once its answer has been read (or the coroutine ends otherwise).
struct DialogCleanup {
  // Becomes null by itself when the parent window destroys the dialog first, which keeps the
  // destructor from deleting it a second time.
  QPointer<QDialog> dialog;
  // Runs when the coroutine's frame ends, after the operand of co_return has been evaluated, so
  // the answer can still be read from the dialog's widgets. The deletion is left to the event
  // loop, which lets a handler of the dialog that is still on the stack return first.
  ~DialogCleanup() {
    if (dialog) dialog->deleteLater();
  }
};

// Opens the dialog and completes with its result; rejected when it was destroyed meanwhile.
QCoro::Task<int> runDialog(QPointer<QDialog> dialog) {
  // Returns at once and makes the dialog modal to its window; the waiting happens in the co_await
  // below, while the normal event loop goes on running.
  dialog->open();
  const int result = co_await qCoro(dialog.data(), &QDialog::finished);
  co_return result;
}

QColor iconColorOf(const QWidget *w) { return w->palette().color(QPalette::ButtonText); }

// A flat button whose one line of text ends in an ellipsis where the row is too narrow for it,
// instead of being cut off at the row's edge.
class ElidedLinkButton : public QPushButton {
 public:
  // The ignored horizontal policy lets the layout make the button narrower than its text. With the
  // usual policy the full text would set a minimum width and nothing would ever be elided.
  ElidedLinkButton(const QIcon &icon, const QString &text, QWidget *parent) : QPushButton(icon, text, parent), _full(text) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }

 protected:
  // Shortens from the full text each time, not from the text on display, so a button that grows
  // wider gets its letters back. Setting the text here does not lead to another resize, since the
  // width does not depend on the size hint.
  void resizeEvent(QResizeEvent *event) override {
    QPushButton::resizeEvent(event);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // The style puts a few pixels between the icon and the text.
    const int room = contents.width() - iconSize().width() - 8;
    // With contents 200 wide and an 18 px icon the text gets 200 - 18 - 8 = 174 px. Contents only
    // 20 wide would give -6, which is raised to 0.
    setText(fontMetrics().elidedText(_full, Qt::ElideRight, std::max(0, room)));
  }

 private:
  // The text as given. QPushButton::text() may hold the shortened form.
  QString _full;
};

}  // namespace detail_note_action_dialogs

using namespace detail_note_action_dialogs;

// The l10n function must be set, as the dialogs call it without a check. The functions for the
// date format and for the checked-item look may be empty and then have defaults.
WidgetNoteDialogs::WidgetNoteDialogs(QWidget *context, NoteActionDialogsOptions options)
    : _context(context), _options(std::move(options)) {}

// A formatter given in the options wins; otherwise the time is written in the format of the
// current language.
QString WidgetNoteDialogs::dateTimeText(const UtcTime &time) const {
  if (_options.formatDateTime) return _options.formatDateTime(time);
  return formatNoteDateTime(time, _options.l10n().localeName());
}

QCoro::Task<std::optional<QString>> WidgetNoteDialogs::prompt(QString title, QString label, QString initial) {
  co_return co_await askText(std::move(title), std::move(label), std::move(initial), false);
}

// Completes with nothing when the dialog is cancelled or destroyed, and with the trimmed text when
// it is accepted. An accepted empty field gives an empty string, which callers must tell apart
// from nothing. The strings are taken by value because the coroutine outlives the call that
// started it.
QCoro::Task<std::optional<QString>> WidgetNoteDialogs::askText(QString title, QString label, QString initial,
                                                              bool secret) {
  const AppLocalizations &l10n = _options.l10n();
  QPointer<QDialog> dialog = makeDialog(_context, title);
  DialogCleanup cleanup{dialog};
  auto *column = new QVBoxLayout(dialog);
  column->addWidget(titleLabel(title, dialog));
  auto *caption = new QLabel(label, dialog);
  auto *field = new QLineEdit(initial, dialog);
  if (secret) {
    field->setEchoMode(QLineEdit::Password);
    // These are hints for an input method such as an on-screen keyboard; they do not restrict what
    // the field accepts.
    field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData);
  }
  field->setMinimumWidth(int(dialogContentWidth(_context, 360)));
  column->addWidget(caption);
  column->addWidget(field);
  auto *buttons = new QDialogButtonBox(dialog);
  QObject::connect(textButton(buttons, l10n.cancel()), &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(filledButton(buttons, l10n.ok()), &QPushButton::clicked, dialog, &QDialog::accept);
  // Return in the field answers like the OK button.
  QObject::connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
  column->addWidget(buttons);
  field->setFocus();
  // With the initial text selected, typing replaces it at once.
  field->selectAll();
  const int result = co_await runDialog(dialog);
  // The pointer is tested before the field is read: the field is a child of the dialog and is gone
  // when the dialog is.
  if (!dialog || result != QDialog::Accepted) co_return std::nullopt;
  co_return field->text().trimmed();
}

// True only for an accepted dialog that still exists; cancelling, closing or losing the window all
// count as no.
QCoro::Task<bool> WidgetNoteDialogs::confirm(QString title, QString text, QString confirmLabel, bool destructive) {
  QPointer<QDialog> dialog =
      new ConfirmDialog(_context, {title, text, _options.l10n().cancel(), confirmLabel, destructive, QString()});
  DialogCleanup cleanup{dialog};
  const int result = co_await runDialog(dialog);
  co_return dialog && result == QDialog::Accepted;
}

// Completes with the folder of the clicked row, or with nothing when cancelled. There is no OK
// button: choosing a row is the answer. A FolderChoice without an id means the root, which is
// different from having no choice at all.
QCoro::Task<std::optional<FolderChoice>> WidgetNoteDialogs::chooseFolder(FolderChooserModel model) {
  const AppLocalizations &l10n = _options.l10n();
  QPointer<QDialog> dialog = makeDialog(_context, l10n.chooseFolder());
  DialogCleanup cleanup{dialog};
  dialog->setObjectName(QStringLiteral("folderChooser"));
  auto *column = new QVBoxLayout(dialog);
  column->addWidget(titleLabel(l10n.chooseFolder(), dialog));
  auto *list = new QListWidget(dialog);
  list->setMinimumSize(int(dialogContentWidth(_context, 360)), 320);
  list->setIconSize(QSize(18, 18));
  // The rows below all get the same 34 px size hint, which this setting relies on.
  list->setUniformItemSizes(true);
  column->addWidget(list);
  // The row builder and the expand buttons work on this one model, so a folder opened by a click
  // is still open when the rows are built again.
  auto shared = std::make_shared<FolderChooserModel>(std::move(model));
  // Shared with the click handlers. It stays empty until a row is chosen, whatever happens to the
  // dialog.
  auto answer = std::make_shared<std::optional<FolderChoice>>();
  const QColor iconColor = iconColorOf(dialog);
  const QColor primary = dialog->palette().color(QPalette::Highlight);
  QColor marked = primary;
  // A tint of 8 % of the highlight colour marks a row while its text stays readable on top.
  marked.setAlphaF(0.08);
  // The rows are items of one list view, each drawn by a row widget: indent, a 24-unit slot with the
  // expand button, the icon, the name. A click on the button opens or closes the folder; a click
  // anywhere else on the row goes through to the list and chooses the folder.
  auto rebuild = std::make_shared<std::function<void()>>();
  *rebuild = [list, shared, &l10n, iconColor, primary, marked, weak = std::weak_ptr<std::function<void()>>(rebuild)] {
    // Also destroys the row widgets with their expand buttons, so this must not run inside the
    // click handler of one of them.
    list->clear();
    // Adds one row and returns its slot, so the caller can put an expand button there. The folder
    // id travels in the item's user data; the root has an empty id, and the click handlers turn
    // that into a choice without an id.
    auto addRow = [list](const QString &id, int depth, const QIcon &icon, const QString &name, bool isMarked,
                         const QColor &markColor) {
      auto *item = new QListWidgetItem(list);
      item->setData(Qt::UserRole, id);
      // The item carries no text of its own, since the row widget draws it, so its height has to
      // be given here.
      item->setSizeHint(QSize(0, 34));
      item->setToolTip(name);
      if (isMarked) item->setBackground(markColor);
      auto *row = new QWidget;
      row->setObjectName(QStringLiteral("chooserRow-") + id);
      auto *h = new QHBoxLayout(row);
      // Each level moves the row 16 px to the right of a base of 8: depth 0 starts at 8, depth 2
      // at 16 * 2 + 8 = 40.
      h->setContentsMargins(16 * depth + 8, 0, 12, 0);
      h->setSpacing(6);
      auto *slot = new QWidget(row);
      // Present in rows without an expand button too, so the icons and names of one level line up.
      slot->setFixedWidth(24);
      auto *slotLayout = new QHBoxLayout(slot);
      slotLayout->setContentsMargins(0, 0, 0, 0);
      h->addWidget(slot);
      auto *iconLabel = new QLabel(row);
      iconLabel->setPixmap(icon.pixmap(18, 18));
      h->addWidget(iconLabel);
      auto *nameLabel = new QLabel(row);
      nameLabel->setObjectName(QStringLiteral("chooserName"));
      nameLabel->setText(name);
      // Keeps a long name from widening the row; the item's tooltip has the name in full.
      nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      h->addWidget(nameLabel, 1);
      list->setItemWidget(item, row);
      return slot;
    };
    if (shared->allowRoot())
      addRow(QString(), 0, materialIcon(QStringLiteral("home"), iconColor, 18), l10n.rootFolder(), shared->rootMarked(),
             marked);
    for (const FolderChooserRow &row : shared->rows()) {
      QWidget *slot = addRow(row.folder.id, row.depth,
                             materialIcon(row.workspace ? QStringLiteral("smart_toy") : QStringLiteral("folder_open"),
                                          row.workspace ? primary : iconColor, 18),
                             row.folder.name, row.marked, marked);
      // A folder without children keeps its slot empty.
      if (!row.hasChildren) continue;
      auto *expand = new QToolButton(slot);
      expand->setObjectName(QStringLiteral("chooserExpand-") + row.folder.id);
      expand->setAutoRaise(true);
      expand->setIconSize(QSize(18, 18));
      expand->setIcon(
          materialIcon(row.expanded ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"), iconColor, 18));
      slot->layout()->addWidget(expand);
      const QString id = row.folder.id;
      // The button takes the click for itself, so opening a folder does not also choose it. The id
      // is captured by value because the button and the row are replaced on the next rebuild.
      QObject::connect(expand, &QToolButton::clicked, list, [list, shared, weak, id] {
        shared->toggle(id);
        // After the click: the rows, this button's included, are made anew.
        QMetaObject::invokeMethod(list, [weak] {
          // The builder knows itself only through a weak pointer; a strong one would make it own
          // itself and never be freed. If the coroutine has ended before this queued call runs,
          // the lock fails and nothing is rebuilt.
          if (auto again = weak.lock()) (*again)();
        }, Qt::QueuedConnection);
      });
    }
  };
  // The answer is stored before accept(), because accepting lets the waiting coroutine go on and
  // read it.
  QObject::connect(list, &QListWidget::itemClicked, dialog, [answer, dialog](QListWidgetItem *item) {
    const QString id = item->data(Qt::UserRole).toString();
    *answer = FolderChoice{id.isEmpty() ? std::nullopt : std::optional<QString>(id)};
    dialog->accept();
  });
  // `rebuild` stays alive in this frame while the dialog is open.
  (*rebuild)();
  // Activation covers the keyboard, such as Enter on the current row, and gives the same answer as
  // a click.
  QObject::connect(list, &QListWidget::itemActivated, dialog, [answer, dialog](QListWidgetItem *item) {
    const QString id = item->data(Qt::UserRole).toString();
    *answer = FolderChoice{id.isEmpty() ? std::nullopt : std::optional<QString>(id)};
    dialog->accept();
  });
  auto *buttons = new QDialogButtonBox(dialog);
  QObject::connect(textButton(buttons, l10n.cancel()), &QPushButton::clicked, dialog, &QDialog::reject);
  column->addWidget(buttons);
  const int result = co_await runDialog(dialog);
  if (!dialog || result != QDialog::Accepted) co_return std::nullopt;
  // Both handlers set the answer before they accept, so an accepted dialog has one.
  co_return *answer;
}

// Lists what the conversion would lose, one line for each entry of the analysis, and asks whether
// to go on. The pointer keeps the ConfirmDialog type because the list is added through its
// addContent().
QCoro::Task<bool> WidgetNoteDialogs::confirmWorkspaceConversion(SubsetAnalysis analysis) {
  const AppLocalizations &l10n = _options.l10n();
  QPointer<ConfirmDialog> dialog =
      new ConfirmDialog(_context, {l10n.workspaceMoveLossTitle(), l10n.workspaceMoveLossBody(), l10n.cancel(),
                                   l10n.workspaceMoveConfirm(), false, QString()});
  DialogCleanup cleanup{dialog.data()};
  auto *losses = new QWidget;
  // The top margin fills up what the dialog's spacing leaves of 8 px: a spacing of 6 gives a
  // margin of 2, and a spacing of 12 gives 0 instead of -4.
  auto *lines = new QVBoxLayout(losses);
  // 8 px under the body in all: the dialog's column already puts its own spacing between them.
  lines->setContentsMargins(0, std::max(0, 8 - dialog->layout()->spacing()), 0, 0);
  lines->setSpacing(0);
  for (const MdLoss &loss : analysis.losses) {
    auto *line = new QLabel(QStringLiteral("•  ") + loss.description, losses);
    line->setWordWrap(true);
    // With the layout's spacing at 0, these margins put 2 + 2 = 4 px between two losses.
    line->setContentsMargins(0, 2, 0, 2);
    lines->addWidget(line);
  }
  dialog->addContent(losses);
  const int result = co_await runDialog(dialog.data());
  co_return dialog && result == QDialog::Accepted;
}

// Completes with the index of a version and what to do with it: the row's button asks for a
// restore, a click elsewhere on the row for a preview. The index refers to the list as it was
// passed in, so the caller must look it up in the same order.
QCoro::Task<std::optional<VersionListChoice>> WidgetNoteDialogs::versionList(QList<NoteVersion> versions) {
  const AppLocalizations &l10n = _options.l10n();
  QPointer<QDialog> dialog = makeDialog(_context, l10n.versionHistory());
  DialogCleanup cleanup{dialog};
  dialog->setObjectName(QStringLiteral("versionHistory"));
  auto *column = new QVBoxLayout(dialog);
  column->addWidget(titleLabel(l10n.versionHistory(), dialog));
  auto answer = std::make_shared<std::optional<VersionListChoice>>();
  if (versions.isEmpty()) {
    auto *none = new QLabel(l10n.noVersions(), dialog);
    none->setAlignment(Qt::AlignCenter);
    // The same size as the list in the other branch, so the dialog does not look different in size
    // without versions.
    none->setFixedSize(int(dialogContentWidth(_context, 460)), 380);
    column->addWidget(none);
  } else {
    auto *list = new QListWidget(dialog);
    list->setFixedSize(int(dialogContentWidth(_context, 460)), 380);
    list->setIconSize(QSize(20, 20));
    column->addWidget(list);
    const QColor iconColor = iconColorOf(dialog);
    for (int i = 0; i < versions.size(); ++i) {
      const NoteVersion &v = versions.at(i);
      auto *item = new QListWidgetItem(list);
      // A version with a title has a second line and needs the taller row.
      item->setSizeHint(QSize(0, v.title.isEmpty() ? 44 : 56));
      auto *row = new QWidget;
      auto *layout = new QHBoxLayout(row);
      layout->setContentsMargins(8, 4, 8, 4);
      auto *icon = new QLabel(row);
      icon->setPixmap(materialIconPixmap(QStringLiteral("history"), iconColor, 20));
      layout->addWidget(icon);
      auto *texts = new QVBoxLayout;
      texts->setSpacing(0);
      texts->addWidget(new QLabel(dateTimeText(v.createdAt), row));
      if (!v.title.isEmpty()) {
        auto *subtitle = new QLabel(row);
        subtitle->setText(subtitle->fontMetrics().elidedText(v.title, Qt::ElideRight, 300));
        subtitle->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(subtitle);
      }
      layout->addLayout(texts, 1);
      auto *restore = new QPushButton(l10n.restore(), row);
      setButtonKind(restore, ButtonKind::text);
      layout->addWidget(restore);
      list->setItemWidget(item, row);
      // The index is captured by value, as the loop variable moves on. The button takes the click,
      // so the row's preview choice is not made as well.
      QObject::connect(restore, &QPushButton::clicked, dialog, [answer, dialog, i] {
        *answer = VersionListChoice{VersionListChoice::Kind::restore, i};
        dialog->accept();
      });
    }
    // Items are appended in the order of the versions, one for each, so the row number is the
    // version's index.
    QObject::connect(list, &QListWidget::itemClicked, dialog, [answer, dialog, list](QListWidgetItem *item) {
      *answer = VersionListChoice{VersionListChoice::Kind::preview, list->row(item)};
      dialog->accept();
    });
  }
  auto *buttons = new QDialogButtonBox(dialog);
  // Here OK only closes the dialog, so it rejects and the answer stays empty.
  QObject::connect(filledButton(buttons, l10n.ok()), &QPushButton::clicked, dialog, &QDialog::reject);
  column->addWidget(buttons);
  co_await runDialog(dialog);
  // Needs no check of the dialog or its result: the answer lives outside the dialog and is set
  // only by a choice.
  co_return *answer;
}

// Shows the model's current version and follows the model as the user moves between versions. True
// means restore; which version is meant is told by the model's position at that time, not by the
// result. The model is held by reference and must live until the task completes.
QCoro::Task<bool> WidgetNoteDialogs::versionPreview(VersionPreviewModel &model) {
  const AppLocalizations &l10n = _options.l10n();
  QPointer<QDialog> dialog = makeDialog(_context, l10n.versionPreview());
  DialogCleanup cleanup{dialog};
  dialog->setObjectName(QStringLiteral("versionPreview"));
  auto *column = new QVBoxLayout(dialog);
  auto *header = new QHBoxLayout;
  auto *title = titleLabel(QString(), dialog, 1.15);
  auto *counter = new QLabel(dialog);
  counter->setForegroundRole(QPalette::PlaceholderText);
  const QColor iconColor = iconColorOf(dialog);
  auto *older = new QToolButton(dialog);
  older->setIcon(materialIcon(QStringLiteral("chevron_left"), iconColor, 20));
  older->setToolTip(l10n.olderVersion());
  auto *newer = new QToolButton(dialog);
  newer->setIcon(materialIcon(QStringLiteral("chevron_right"), iconColor, 20));
  newer->setToolTip(l10n.newerVersion());
  header->addWidget(title, 1);
  header->addWidget(counter);
  header->addWidget(older);
  header->addWidget(newer);
  column->addLayout(header);
  auto *area = new QStackedWidget(dialog);
  // The size is fixed so that the dialog keeps still while the stack switches between message,
  // busy ring and content.
  area->setFixedSize(int(dialogContentWidth(_context, 600)), 460);
  auto *status = new QLabel(area);
  status->setAlignment(Qt::AlignCenter);
  area->addWidget(status);
  auto *loading = new QWidget(area);
  auto *loadingBox = new QVBoxLayout(loading);
  loadingBox->addWidget(new BusyRing(24, loading), 0, Qt::AlignCenter);
  area->addWidget(loading);
  auto *content = new QWidget(area);
  auto *contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  // The medium title style: 16 px at weight 500.
  auto *versionTitle = new QLabel(content);
  versionTitle->setWordWrap(true);
  QFont titleFont = versionTitle->font();
  titleFont.setPixelSize(16);
  titleFont.setWeight(QFont::Medium);
  versionTitle->setFont(titleFont);
  // Room for two lines and a little more: a line spacing of 19 gives 19 * 2 + 4 = 42 px. A longer
  // title is cut off there.
  versionTitle->setMaximumHeight(versionTitle->fontMetrics().lineSpacing() * 2 + 4);
  contentColumn->addWidget(versionTitle);
  contentColumn->addSpacing(8);
  area->addWidget(content);
  column->addWidget(area);
  auto *buttons = new QDialogButtonBox(dialog);
  QObject::connect(textButton(buttons, l10n.cancel()), &QPushButton::clicked, dialog, &QDialog::reject);
  auto *restore = filledButton(buttons, l10n.restore());
  // The icon in the filled button's label colour.
  restore->setIcon(materialIcon(QStringLiteral("restore"), dialog->palette().color(QPalette::HighlightedText), 18));
  restore->setIconSize(QSize(18, 18));
  QObject::connect(restore, &QPushButton::clicked, dialog, &QDialog::accept);
  column->addWidget(buttons);

  // Null until a version has been loaded.
  QPointer<EditorPage> page;
  // The id of the version the editor page was built for; render() compares it to decide whether
  // the page still fits.
  QString shownId;
  // Brings all widgets in line with the model. It runs once by hand and then on each change
  // signal, so it must cope with being called repeatedly in the same state. It uses this frame's
  // variables by reference.
  auto render = [&, dialog]() {
    if (!dialog) return;
    const NoteVersion &v = model.current();
    title->setText(l10n.versionPreview() + QStringLiteral(" · ") + dateTimeText(v.createdAt));
    // The index counts from 0 and the display from 1: index 0 of 5 versions reads "1/5".
    counter->setText(QString::number(model.index() + 1) + QLatin1Char('/') + QString::number(model.count()));
    older->setEnabled(model.canOlder());
    newer->setEnabled(model.canNewer());
    if (model.state() == VersionPreviewModel::LoadState::loading) {
      area->setCurrentWidget(loading);
      return;
    }
    if (model.state() == VersionPreviewModel::LoadState::failed) {
      status->setText(l10n.needsConnection());
      area->setCurrentWidget(status);
      return;
    }
    // The content is used without a null check, which relies on the two returns above: past them
    // the model must have content.
    const VersionContent *loaded = model.content();
    versionTitle->setVisible(!loaded->title.isEmpty());
    versionTitle->setText(loaded->title);
    // The page is rebuilt only for another version. A repeated signal for the same one keeps the
    // existing page, and so does a return to it after a loading or failed state.
    if (shownId != v.id) {
      // The old page goes at once, so the layout never holds two; on the first load the pointer is
      // null and this does nothing.
      delete page;
      EditorPageParams params;
      params.content = loaded->content;
      params.readOnly = true;
      params.active = true;
      // Without a settings function both looks of checked items are on.
      params.strikethroughDone = _options.strikethroughDone ? _options.strikethroughDone() : true;
      params.dimChecked = _options.dimChecked ? _options.dimChecked() : true;
      params.clock = _options.clock;
      page = new EditorPage(std::move(params), content);
      contentColumn->addWidget(page, 1);
      shownId = v.id;
    }
    area->setCurrentWidget(content);
  };
  QObject::connect(&model, &VersionPreviewModel::changed, dialog, render);
  // The arrows only move the model; the display follows through its change signal.
  QObject::connect(older, &QToolButton::clicked, dialog, [&model] { model.older(); });
  QObject::connect(newer, &QToolButton::clicked, dialog, [&model] { model.newer(); });
  // The signal reports later changes only, so the first state has to be drawn here.
  render();
  const int result = co_await runDialog(dialog);
  co_return dialog && result == QDialog::Accepted;
}

// Completes with the folder picked in the combo box, or with nothing when cancelled. The root is
// the first entry and has an empty id, which becomes a choice without an id at the end.
QCoro::Task<std::optional<FolderChoice>> WidgetNoteDialogs::templateTarget(QList<FolderTreeEntry> folders,
                                                                          std::optional<QString> preselected) {
  const AppLocalizations &l10n = _options.l10n();
  QPointer<QDialog> dialog = makeDialog(_context, l10n.chooseFolder());
  DialogCleanup cleanup{dialog};
  auto *column = new QVBoxLayout(dialog);
  column->addWidget(titleLabel(l10n.chooseFolder(), dialog));
  auto *box = new QComboBox(dialog);
  box->setFixedWidth(int(dialogContentWidth(_context, 360)));
  box->addItem(l10n.rootFolder(), QString());
  for (const FolderTreeEntry &e : folders) {
    // The tree is shown by indenting the names with 3 spaces a level, so depth 2 gives 6. The id
    // is kept as item data, apart from the padded text.
    box->addItem(QString(3 * e.depth, QLatin1Char(' ')) + e.folder.name, e.folder.id);
    // The entry just added is the last one, hence count() - 1. When no folder matches, the box
    // stays on its first entry, the root.
    if (preselected && *preselected == e.folder.id) box->setCurrentIndex(box->count() - 1);
  }
  column->addWidget(box);
  auto *buttons = new QDialogButtonBox(dialog);
  QObject::connect(textButton(buttons, l10n.cancel()), &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(filledButton(buttons, l10n.create()), &QPushButton::clicked, dialog, &QDialog::accept);
  column->addWidget(buttons);
  const int result = co_await runDialog(dialog);
  if (!dialog || result != QDialog::Accepted) co_return std::nullopt;
  const QString id = box->currentData().toString();
  co_return FolderChoice{id.isEmpty() ? std::nullopt : std::optional<QString>(id)};
}

// Shows dates, counts, viewers and links of a note. A click on a link closes the dialog, and only
// then is the link opened.
QCoro::Task<> WidgetNoteDialogs::noteInfo(NoteInfoData info, std::function<void(QString)> openLink) {
  const AppLocalizations &l10n = _options.l10n();
  QPointer<QDialog> dialog = makeDialog(_context, l10n.noteInfo());
  DialogCleanup cleanup{dialog};
  dialog->setObjectName(QStringLiteral("noteInfo"));
  auto *outer = new QVBoxLayout(dialog);
  outer->addWidget(titleLabel(l10n.noteInfo(), dialog));
  auto *scroll = new QScrollArea(dialog);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto *body = new QWidget;
  auto *column = new QVBoxLayout(body);
  body->setFixedWidth(int(dialogContentWidth(_context, 440)));
  const QColor iconColor = iconColorOf(dialog);
  const QColor primary = dialog->palette().color(QPalette::Highlight);
  const NoteDateFormat dates(l10n.localeName());
  auto dateOf = [&dates](const UtcTime &t) { return dates.format(t); };
  // Adds an icon with a title and, unless the value is empty, a dimmed second line. Like the other
  // helpers here it captures by reference, which holds because they are called only while the
  // dialog is being built.
  auto iconRow = [&](const char *icon, const QString &title, const QString &value) {
    auto *row = new QHBoxLayout;
    auto *glyph = new QLabel(body);
    glyph->setPixmap(materialIconPixmap(QLatin1String(icon), iconColor, 20));
    row->addWidget(glyph);
    auto *texts = new QVBoxLayout;
    texts->addWidget(new QLabel(title, body));
    if (!value.isEmpty()) {
      auto *second = new QLabel(value, body);
      second->setForegroundRole(QPalette::PlaceholderText);
      second->setWordWrap(true);
      texts->addWidget(second);
    }
    row->addLayout(texts, 1);
    column->addLayout(row);
  };
  auto divider = [&] {
    auto *line = new QFrame(body);
    line->setFrameShape(QFrame::HLine);
    line->setForegroundRole(QPalette::Mid);
    column->addWidget(line);
  };
  iconRow("event", l10n.created(), dateOf(info.note.createdAt));
  iconRow("update", l10n.modified(), dateOf(info.note.updatedAt));
  divider();
  column->addWidget(new QLabel(l10n.words() + QStringLiteral(": ") + QString::number(info.stats.words) +
                                   QStringLiteral("   ·   ") + l10n.characters() + QStringLiteral(": ") +
                                   QString::number(info.stats.chars),
                               body));
  column->addWidget(new QLabel(l10n.attachments() + QStringLiteral(": ") + QString::number(info.attachments.count) +
                                   QStringLiteral("   ·   ") + humanSize(info.attachments.bytes),
                               body));
  divider();
  // If there are no names to join, the value is empty and only the line with the count appears.
  iconRow("people", l10n.noteViewers(info.viewerCount), shownViewerNames(info.viewerNames).join(QStringLiteral(", ")));
  divider();
  auto *linksHeader = new QHBoxLayout;
  auto *linkIcon = new QLabel(body);
  linkIcon->setPixmap(materialIconPixmap(QStringLiteral("link"), dialog->palette().color(QPalette::PlaceholderText), 16));
  linksHeader->addWidget(linkIcon);
  auto *linksTitle = new QLabel(l10n.linksSectionTitle(), body);
  QFont semiBold = linksTitle->font();
  semiBold.setWeight(QFont::DemiBold);
  linksTitle->setFont(semiBold);
  linksTitle->setForegroundRole(QPalette::PlaceholderText);
  linksHeader->addWidget(linksTitle, 1);
  column->addLayout(linksHeader);
  auto capsLabel = [&](const QString &text) {
    auto *label = new QLabel(text.toUpper(), body);
    QFont f = label->font();
    f.setPixelSize(10);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    label->setFont(f);
    column->addWidget(label);
  };
  // The id of the clicked link, kept outside the dialog so it can be read after closing.
  auto chosen = std::make_shared<std::optional<QString>>();
  // The click handler outlives this helper's call, so it captures the note id and the shared
  // answer by value.
  auto linkRow = [&](const char *arrow, const QString &text, const QString &noteId) {
    auto *button = new ElidedLinkButton(materialIcon(QLatin1String(arrow), primary, 18), text, body);
    setButtonKind(button, ButtonKind::text);
    button->setStyleSheet(QStringLiteral("text-align: left;"));
    column->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, dialog, [chosen, dialog, noteId] {
      *chosen = noteId;
      dialog->accept();
    });
  };
  // The outgoing heading is left out when there are no such links, whereas the incoming one stays
  // and gets a line saying there are none.
  if (!info.outgoing.isEmpty()) {
    capsLabel(l10n.linksOutgoing());
    for (const OutgoingLink &link : info.outgoing) linkRow("north_east", link.text, link.id);
  }
  capsLabel(l10n.linksIncoming());
  if (info.backlinks.isEmpty()) {
    auto *none = new QLabel(l10n.linksNoneIncoming(), body);
    QFont f = none->font();
    f.setPixelSize(12);
    none->setFont(f);
    column->addWidget(none);
  }
  for (const NoteMeta &n : info.backlinks) linkRow("south_west", n.title.isEmpty() ? l10n.untitled() : n.title, n.id);
  column->addStretch();
  scroll->setWidget(body);
  scroll->setMinimumWidth(body->width() + 16);
  outer->addWidget(scroll);
  auto *buttons = new QDialogButtonBox(dialog);
  QObject::connect(filledButton(buttons, l10n.ok()), &QPushButton::clicked, dialog, &QDialog::reject);
  outer->addWidget(buttons);
  co_await runDialog(dialog);
  // Runs after the dialog has finished, so the note does not open beneath a modal dialog. OK
  // leaves the choice empty, and without a handler the choice is dropped.
  if (*chosen && openLink) openLink(**chosen);
}

// Fills the context for the PIN prompt, with the system clock when the options give none. The
// context stays in this frame until the prompt completes.
QCoro::Task<std::optional<QString>> WidgetNoteDialogs::newPin() {
  LockPromptContext context;
  context.view = _context;
  context.clock = _options.clock ? _options.clock : &Clock::system();
  context.showMessage = _options.snack;
  auto asking = app_lock::promptNewPin(context);
  co_return co_await std::move(asking);
}

QCoro::Task<std::optional<LocaleId>> WidgetNoteDialogs::welcomeLanguage(bool explicitChoice) {
  co_return co_await showWelcomeLanguageDialog(_context, explicitChoice);
}

QCoro::Task<> WidgetNoteDialogs::gallery(QString title, GallerySource source) {
  const AppLocalizations &l10n = _options.l10n();
  QPointer<QDialog> dialog = makeDialog(_context, title);
  DialogCleanup cleanup{dialog};
  dialog->setObjectName(QStringLiteral("gallery"));
  const QWidget *window = _context ? _context->window() : nullptr;
  // 80 % of the window's height, so a window of 900 gives 720; without a window it is 600.
  const int height = window ? int(window->height() * 0.8) : 600;
  dialog->resize(int(dialogContentWidth(_context, 960)), height);
  auto *column = new QVBoxLayout(dialog);
  // Without outer margins the divider and the grid reach the dialog's edges; the header brings its
  // own margins.
  column->setContentsMargins(0, 0, 0, 0);
  auto *header = new QHBoxLayout;
  header->setContentsMargins(16, 8, 8, 8);
  // The medium title style (16 px, weight 500) on one line, cut with an ellipsis.
  auto *name = new ElidedLabel(title, dialog);
  name->setObjectName(QStringLiteral("galleryTitle"));
  QFont titleFont = name->font();
  titleFont.setPixelSize(16);
  titleFont.setWeight(QFont::Medium);
  name->setFont(titleFont);
  header->addWidget(name, 1);
  auto *close = new QToolButton(dialog);
  close->setIcon(materialIcon(QStringLiteral("close"), iconColorOf(dialog), 20));
  close->setToolTip(l10n.close());
  header->addWidget(close);
  column->addLayout(header);
  QFrame *line = makeDivider(dialog);
  line->setFixedHeight(1);
  column->addWidget(line);
  // Opening a note closes the gallery first.
  GallerySource wrapped = source;
  // The original handler is copied into the capture, since this assignment replaces the one in the
  // wrapped source. Rejecting does not destroy the dialog at once, so the gallery code that made
  // this call can still return into a living widget.
  wrapped.openNote = [dialog, open = source.openNote](GalleryImage image) {
    if (dialog) dialog->reject();
    if (open) open(image);
  };
  // The gallery keeps a reference to the localizations, so they must outlive the dialog. The
  // stretch gives it all the height the header leaves.
  column->addWidget(new ImageGallery(wrapped, l10n, dialog), 1);
  QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
  co_await runDialog(dialog);
}
