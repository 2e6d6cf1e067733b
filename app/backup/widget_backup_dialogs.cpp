/*
 * Builds the backup and restore dialogs and hands their answers back through coroutines. Each
 * question dialog is opened by a shared helper that waits for its finished signal; the answer is
 * read only after acceptance and only if the dialog still exists, and a cleanup object deletes it
 * when the coroutine ends. The progress dialog and the busy indicator are instead opened and
 * closed by separate calls, and showing one first closes its predecessor. Progress follows a
 * controller's change signal, and its Cancel button only passes the request to that controller.
 */
#include "app/backup/widget_backup_dialogs.h"

#include "app/backup/backup_commands.h"
#include "app/l10n/localization_scope.h"

#include <algorithm>

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "app/backup/backup_progress_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/material_icons.h"
#include "app/widgets/app_switch.h"
#include "app/widgets/shell_dialogs.h"
#include "app/widgets/switch_row.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

int passphraseStrength(const QString &text) {
  if (text.isEmpty()) return 0;
  // Static, so the patterns are built once although the strength is worked out again at every
  // change of the field.
  static const QRegularExpression lower(QStringLiteral("[a-z]"));
  static const QRegularExpression upper(QStringLiteral("[A-Z]"));
  static const QRegularExpression digit(QStringLiteral("[0-9]"));
  // Everything outside ASCII letters and digits falls in this class, so a space or an accented
  // letter counts as a symbol does.
  static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9]"));
  const int classes = int(text.contains(lower)) + int(text.contains(upper)) + int(text.contains(digit)) +
                      int(text.contains(other));
  const qsizetype length = text.size();
  // Up to three points for length and two for variety, capped at four. "abcdefgh" gets 1, for its
  // length alone. "Abcdefgh12" gets 3: one for 8 characters, one for two classes, one for three
  // classes at 10 characters. The first variety point has no minimum length, so "a1" already gets
  // 1.
  const int points = int(length >= 8) + int(length >= 12) + int(length >= 16) + int(classes >= 2) +
                     int(classes >= 3 && length >= 10);
  return std::min(points, 4);
}

QString strengthLabel(const AppLocalizations &t, int strength) {
  // 0 and 1 share the weakest word, so an empty field reads as weak too.
  if (strength <= 1) return t.pwWeak();
  if (strength == 2) return t.pwFair();
  if (strength == 3) return t.pwGood();
  return t.pwStrong();
}

// The count matters to the notes, attachments and restoring phases; the others ignore it.
QString backupPhaseText(const AppLocalizations &t, BackupPhase phase, qint64 count) {
  switch (phase) {
    case BackupPhase::preparing: return t.backupStepPreparing();
    case BackupPhase::notes: return t.backupStepNotes(count);
    case BackupPhase::attachments: return t.backupStepAttachments(count);
    case BackupPhase::packing: return t.backupStepPacking();
    case BackupPhase::encrypting: return t.backupStepEncrypting();
    case BackupPhase::saving: return t.backupStepSaving();
    case BackupPhase::decrypting: return t.backupStepDecrypting();
    case BackupPhase::restoring: return t.backupStepRestoring(count);
  }
  // Reached by a value without a case above, which then shows as an empty line.
  return {};
}

QString backupProgressTitle(const AppLocalizations &t, BackupPhase phase) {
  // Only these two phases belong to a restore; any other is titled as the making of a backup.
  return phase == BackupPhase::decrypting || phase == BackupPhase::restoring ? t.restore() : t.backupCreate();
}

namespace detail_widget_backup_dialogs {

// Uses the same steps as strengthLabel. The bar shows colour and word together, so a changed
// threshold has to change in both.
QColor strengthColor(int strength) {
  if (strength <= 1) return QColor(0xD3, 0x2F, 0x2F);
  if (strength == 2) return QColor(0xF5, 0x7C, 0x00);
  if (strength == 3) return QColor(0x8B, 0xC3, 0x4A);
  return QColor(0x38, 0x8E, 0x3C);
}

// Four segments filled up to the strength, and the strength's word below them.
class StrengthBar final : public QWidget {
 public:
  // Keeps the function and not the texts it returns, so the word is looked up again at each paint.
  StrengthBar(std::function<const AppLocalizations &()> texts, QWidget *parent)
      : QWidget(parent), _texts(std::move(texts)) {
    setObjectName(QStringLiteral("strengthBar"));
    setMinimumHeight(26);
  }
  // Expects 0 to 4, one for each filled segment. The tooltip is set here and keeps its wording
  // until the next call, unlike the painted word.
  void setStrength(int strength) {
    _strength = strength;
    setToolTip(label());
    update();
  }
  int strength() const { return _strength; }
  QString label() const { return strengthLabel(_texts(), _strength); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = strengthColor(_strength);
    // Three gaps of 4 separate the four segments: at a width of 212 each is (212 - 12) / 4 = 50
    // wide, and they start at 0, 54, 108 and 162.
    const double segment = (width() - 3 * 4.0) / 4;
    for (int i = 0; i < 4; ++i) {
      p.setPen(Qt::NoPen);
      p.setBrush(i < _strength ? color : palette().color(QPalette::Midlight));
      p.drawRoundedRect(QRectF(i * (segment + 4), 0, segment, 5), 3, 3);
    }
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    p.setFont(small);
    // The loop above leaves the painter without a pen, and text drawn that way would not show.
    p.setPen(color);
    p.drawText(QRectF(0, 9, width(), height() - 9), Qt::AlignLeft | Qt::AlignTop, label());
  }

 private:
  std::function<const AppLocalizations &()> _texts;
  int _strength = 0;
};

// A gap of `px` between two rows of `column`: the layout's own spacing beside a spacer counts in it.
void addGap(QVBoxLayout *column, int px) { column->addSpacing(std::max(0, px - column->spacing())); }

// The key icon is tinted with the parent's text colour at the moment of building, so the parent's
// palette has to be in place by then.
QLineEdit *passwordField(QWidget *parent, const QString &objectName, const QString &placeholder) {
  auto *field = new QLineEdit(parent);
  field->setObjectName(objectName);
  field->setPlaceholderText(placeholder);
  field->setEchoMode(QLineEdit::Password);
  field->addAction(materialIcon(QStringLiteral("key"), parent->palette().color(QPalette::WindowText), 18),
                   QLineEdit::LeadingPosition);
  return field;
}

// The eye after the first field shows or hides every field given.
QAction *showHideAction(QLineEdit *anchor, QList<QLineEdit *> fields) {
  const QColor color = anchor->palette().color(QPalette::WindowText);
  auto *toggle = anchor->addAction(materialIcon(QStringLiteral("visibility"), color, 18), QLineEdit::TrailingPosition);
  toggle->setObjectName(QStringLiteral("showPassword"));
  // The connection ends with the anchor. The fields are held as plain pointers, so they must live
  // as long as the anchor does; here they are children of the same dialog.
  QObject::connect(toggle, &QAction::triggered, anchor, [toggle, fields, color] {
    // The first field decides for all of them, so the fields end up in the same state whatever
    // each showed before.
    const bool hidden = fields.first()->echoMode() == QLineEdit::Password;
    for (QLineEdit *field : fields) field->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
    toggle->setIcon(materialIcon(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), color, 18));
  });
  return toggle;
}

QLabel *mutedText(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  // A note is small text beside the dialog's body: 13 where the body text is 14.
  QFont f = label->font();
  f.setPointSizeF(f.pointSizeF() * 13 / 14);
  label->setFont(f);
  QPalette pal = label->palette();
  // A label draws its text in the WindowText role, so the muted colour is copied into that role.
  // The copy is fixed at this moment.
  pal.setColor(QPalette::WindowText, pal.color(QPalette::PlaceholderText));
  label->setPalette(pal);
  return label;
}

QCoro::Task<int> run(QPointer<QDialog> dialog) {
  // Unlike exec(), open() returns at once, so no nested event loop runs and the wait below is an
  // ordinary suspension. The finished signal comes for acceptance and rejection alike, with the
  // result code.
  dialog->open();
  auto dialogFinished = qCoro(dialog.data(), &QDialog::finished);
  const int result = co_await std::move(dialogFinished);
  co_return result;
}

// Deletes the dialog however the coroutine ends: with an answer, a refusal or an exception. The
// deletion is deferred because the coroutine can be resumed from the dialog's own signal, and the
// pointer is guarded because the window may have destroyed the dialog already.
struct Cleanup {
  QPointer<QDialog> dialog;
  ~Cleanup() {
    if (dialog) dialog->deleteLater();
  }
};

// Depth counts from 0, so the restore tree is built at most 33 levels deep.
constexpr int maxShownRestoreDepth = 32;

// Stays until its owner closes it: Escape asks to cancel as the Cancel button does, and the
// window's close button does nothing.
class ProgressDialog final : public QDialog {
 public:
  using QDialog::QDialog;
  // Set by closeProgress just before it closes the dialog; until then both closeEvent and reject
  // refuse.
  bool ownerClosing = false;
  std::function<void()> onEscape;

 protected:
  void keyPressEvent(QKeyEvent *event) override {
    if (event->key() == Qt::Key_Escape) {
      if (onEscape) onEscape();
      // Returns without the base class, which would answer Escape with reject().
      return;
    }
    QDialog::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent *event) override {
    if (!ownerClosing) {
      event->ignore();
      return;
    }
    QDialog::closeEvent(event);
  }
  void reject() override {
    // QDialog's own closeEvent goes through reject() while the dialog is visible, so this guard
    // has to open together with the one in closeEvent; otherwise the owner's close() would leave
    // the dialog standing.
    if (ownerClosing) QDialog::reject();
  }
};

// The restore tree's rows start 16 in from its edge: the view itself puts its top level at the
// edge, so every row's box moves by what is missing, for drawing and for the check box's clicks.
class IndentedRows final : public QStyledItemDelegate {
 public:
  static constexpr int extra = 12;
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QStyledItemDelegate::paint(painter, moved(option), index);
  }
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    // Wider by the same amount that drawing shifts to the right, so the hint still covers the
    // whole label.
    return QStyledItemDelegate::sizeHint(option, index) + QSize(extra, 0);
  }

 protected:
  bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override {
    // The click is tested against the shifted rectangle as well. With the view's own rectangle,
    // the box would react 12 to the left of where it is drawn.
    return QStyledItemDelegate::editorEvent(event, model, moved(option), index);
  }

 private:
  static QStyleOptionViewItem moved(const QStyleOptionViewItem &option) {
    QStyleOptionViewItem out = option;
    // Only the left edge moves. The right edge stays at the view's, so a long label is shortened
    // and does not run past it.
    out.rect.adjust(extra, 0, 0, 0);
    return out;
  }
};

}  // namespace detail_widget_backup_dialogs

using namespace detail_widget_backup_dialogs;

WidgetBackupDialogs::WidgetBackupDialogs(QWidget *window, std::function<const AppLocalizations &()> texts)
    : _window(window), _texts(std::move(texts)) {}

// The progress dialog and the busy indicator have no coroutine whose end would remove them, so
// they are closed here.
WidgetBackupDialogs::~WidgetBackupDialogs() {
  closeProgress();
  closeBusy();
}

QCoro::Task<std::optional<BackupOptionsAnswer>> WidgetBackupDialogs::chooseBackupOptions(bool hasSelection,
                                                                                      bool hasVault,
                                                                                      bool vaultLocked) {
  const AppLocalizations &t = _texts();
  QPointer<QDialog> dialog = makeWindowModalDialog(_window, QStringLiteral("backupOptionsDialog"), t.backupScopeTitle());
  Cleanup cleanup{dialog};
  auto *column = new QVBoxLayout(dialog);
  column->addWidget(dialogTitleLabel(t.backupScopeTitle(), dialog));
  auto *group = new QButtonGroup(dialog);
  auto addScope = [&](const QString &value, const QString &label) {
    auto *radio = new QRadioButton(label, dialog);
    radio->setObjectName(QStringLiteral("scope_") + value);
    // The answer is read back from this property and so does not depend on the translated label or
    // on the order of the buttons.
    radio->setProperty("scope", value);
    group->addButton(radio);
    column->addWidget(radio);
    return radio;
  };
  // Ticked from the start, and a button group is exclusive by default, so one scope stays chosen
  // throughout.
  addScope(QStringLiteral("all"), t.backupScopeAll())->setChecked(true);
  addScope(QStringLiteral("folder"), t.backupScopeFolder());
  if (hasSelection) addScope(QStringLiteral("selection"), t.backupScopeSelection());
  // Stays null when there is no vault; the connection and the answer below both test for that.
  QCheckBox *vault = nullptr;
  if (hasVault) {
    vault = new QCheckBox(t.backupIncludeVault(), dialog);
    vault->setObjectName(QStringLiteral("includeVault"));
    column->addWidget(vault);
    if (vaultLocked) column->addWidget(mutedText(t.backupVaultLockedHint(), dialog));
  }
  auto *line = new QFrame(dialog);
  line->setFrameShape(QFrame::HLine);
  column->addWidget(line);
  auto *encrypt = new QCheckBox(t.backupEncrypt(), dialog);
  encrypt->setObjectName(QStringLiteral("encrypt"));
  encrypt->setChecked(true);
  column->addWidget(encrypt);
  QLabel *hint = mutedText(t.backupEncryptHint(), dialog);
  column->addWidget(hint);
  if (vault) {
    // Ticking the vault turns encryption on and locks its box, so a backup with the vault cannot
    // be answered as unencrypted. Unticking it unlocks the box but leaves it ticked. The slot
    // keeps a reference to the texts, which must therefore outlive the open dialog.
    QObject::connect(vault, &QCheckBox::toggled, dialog, [encrypt, hint, &t](bool on) {
      if (on) encrypt->setChecked(true);
      encrypt->setEnabled(!on);
      hint->setText(on ? t.backupEncryptVaultForced() : t.backupEncryptHint());
    });
  }
  auto *buttons = new QDialogButtonBox(dialog);
  addTextButton(buttons, t.cancel());
  addFilledButton(buttons, t.ok())->setObjectName(QStringLiteral("backupOptionsOk"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  column->addWidget(buttons);
  auto dialogResult = run(dialog);
  const int result = co_await std::move(dialogResult);
  // Comes before any widget is read: when the dialog was destroyed during the wait, the plain
  // pointers to its children went with it.
  if (!dialog || result != QDialog::Accepted) co_return std::nullopt;
  BackupOptionsAnswer answer;
  answer.scope = group->checkedButton() ? group->checkedButton()->property("scope").toString() : QStringLiteral("all");
  answer.includeVault = vault && vault->isChecked();
  answer.encrypt = encrypt->isChecked();
  co_return answer;
}

QCoro::Task<std::optional<QString>> WidgetBackupDialogs::setBackupPassphrase() {
  const AppLocalizations &t = _texts();
  QPointer<QDialog> dialog =
      makeWindowModalDialog(_window, QStringLiteral("setBackupPassphraseDialog"), t.backupPassphraseLabel());
  Cleanup cleanup{dialog};
  auto *column = new QVBoxLayout(dialog);
  column->addWidget(dialogTitleLabel(t.backupPassphraseLabel(), dialog));
  column->addWidget(mutedText(t.backupPassphraseDesc(), dialog));
  // The helper subtracts the layout's own spacing: with a spacing of 6 it adds a spacer of 12 - 6
  // = 6, and with one above 12 it adds none.
  addGap(column, 12);
  column->addWidget(new QLabel(t.newPassword(), dialog));
  QLineEdit *first = passwordField(dialog, QStringLiteral("newPassphrase"), t.newPassword());
  column->addWidget(first);
  addGap(column, 8);
  auto *bar = new StrengthBar(_texts, dialog);
  column->addWidget(bar);
  addGap(column, 12);
  column->addWidget(new QLabel(t.confirmPassword(), dialog));
  QLineEdit *second = passwordField(dialog, QStringLiteral("confirmPassphrase"), t.confirmPassword());
  column->addWidget(second);
  // One eye serves both fields, so the two entries are shown or hidden together.
  showHideAction(first, {first, second});
  auto *error = new QLabel(dialog);
  error->setObjectName(QStringLiteral("passphraseError"));
  // The theme's error role, read when drawn: it follows a change of theme while the dialog is open.
  error->setForegroundRole(QPalette::BrightText);
  error->hide();
  column->addWidget(error);
  // The strength is advice only: submit looks at length and equality and accepts a weak passphrase
  // of 8 characters.
  QObject::connect(first, &QLineEdit::textChanged, bar, [bar](const QString &text) { bar->setStrength(passphraseStrength(text)); });
  auto *buttons = new QDialogButtonBox(dialog);
  addTextButton(buttons, t.cancel());
  QPushButton *save = addFilledButton(buttons, t.save());
  save->setObjectName(QStringLiteral("savePassphrase"));
  save->setAutoDefault(false);
  save->setDefault(false);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  // The only way to acceptance in this dialog. The button box's accepted signal is left
  // unconnected, since a direct link to accept() would pass over these checks.
  auto submit = [&t, dialog, first, second, error] {
    const QString password = first->text();
    // Length is tested first, so a short entry that also differs from its repetition is reported
    // as too short. Nothing is trimmed: spaces count and stay part of the passphrase.
    if (password.size() < 8) {
      error->setText(t.passwordTooShort());
    } else if (second->text() != password) {
      error->setText(t.passwordsDoNotMatch());
    } else {
      dialog->accept();
      return;
    }
    // Once shown, the label stays visible while the user types; the next refusal replaces its
    // text.
    error->show();
  };
  QObject::connect(save, &QPushButton::clicked, dialog, submit);
  QObject::connect(second, &QLineEdit::returnPressed, dialog, submit);
  column->addWidget(buttons);
  // A QCoro task runs up to its first suspension as soon as it is called, so the dialog is already
  // open when the next line sets the focus. Awaiting it here directly would put off the focus
  // until after the answer.
  auto running = run(dialog);
  first->setFocus();
  const int result = co_await std::move(running);
  if (!dialog || result != QDialog::Accepted) co_return std::nullopt;
  co_return first->text();
}

QCoro::Task<std::optional<QString>> WidgetBackupDialogs::enterBackupPassphrase(std::optional<QString> error,
                                                                               BackupPassphrasePurpose purpose) {
  const AppLocalizations &t = _texts();
  // The purpose changes only the title, the hint and the button's text; the answer is returned the
  // same way for both.
  const bool verify = purpose == BackupPassphrasePurpose::verify;
  const QString title = verify ? t.backupVerifyTitle() : t.backupEnterPassphrase();
  QPointer<QDialog> dialog = makeWindowModalDialog(_window, QStringLiteral("enterBackupPassphraseDialog"), title);
  Cleanup cleanup{dialog};
  auto *column = new QVBoxLayout(dialog);
  column->addWidget(dialogTitleLabel(title, dialog));
  if (verify) {
    column->addWidget(mutedText(t.backupVerifyHint(), dialog));
    addGap(column, 12);
  }
  column->addWidget(new QLabel(t.backupPassphraseLabel(), dialog));
  QLineEdit *field = passwordField(dialog, QStringLiteral("backupPassphrase"), t.backupPassphraseLabel());
  showHideAction(field, {field});
  column->addWidget(field);
  // The message comes from the caller. This dialog checks nothing itself and returns whatever was
  // typed, an empty text included.
  if (error) {
    auto *label = new QLabel(*error, dialog);
    label->setObjectName(QStringLiteral("passphraseError"));
    label->setForegroundRole(QPalette::BrightText);
    column->addWidget(label);
  }
  auto *buttons = new QDialogButtonBox(dialog);
  addTextButton(buttons, t.cancel());
  addFilledButton(buttons, verify ? t.backupVerifyAction() : t.unlock())->setObjectName(QStringLiteral("confirmPassphrase"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  QObject::connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
  column->addWidget(buttons);
  // Started first and awaited later, so that the field gets the focus while the dialog is open.
  auto running = run(dialog);
  field->setFocus();
  const int result = co_await std::move(running);
  if (!dialog || result != QDialog::Accepted) co_return std::nullopt;
  co_return field->text();
}

QCoro::Task<std::optional<RestoreSelection>> WidgetBackupDialogs::showRestoreDialog(BackupManifest manifest) {
  const AppLocalizations &t = _texts();
  QPointer<QDialog> dialog = makeWindowModalDialog(_window, QStringLiteral("restoreDialog"), t.restoreTitle());
  Cleanup cleanup{dialog};
  // The slots below hold shares of the state, so it lives on until the dialog's deferred deletion
  // has removed the last of them, even though this coroutine has ended by then.
  auto state = std::make_shared<RestoreSelectionState>(manifest);
  auto *outer = new QVBoxLayout(dialog);
  outer->addWidget(dialogTitleLabel(t.restoreTitle(), dialog));
  // The choices live in an area of 460 by 460 (narrower only in a narrower window), between the
  // title and the buttons; the tree takes what the rows above it leave.
  auto *area = new QWidget(dialog);
  area->setObjectName(QStringLiteral("restoreArea"));
  area->setFixedSize(int(dialogContentWidth(_window, 460)), 460);
  outer->addWidget(area);
  auto *column = new QVBoxLayout(area);
  column->setContentsMargins(0, 0, 0, 0);
  auto *overwriteRow = new SwitchRow(t.restoreOverwrite(), t.restoreOverwriteDesc(), dialog);
  AppSwitch *overwrite = overwriteRow->control();
  overwrite->setObjectName(QStringLiteral("restoreOverwrite"));
  column->addWidget(overwriteRow);
  auto *older = new QCheckBox(t.restoreOverwriteOlder(), dialog);
  older->setObjectName(QStringLiteral("restoreOnlyOlder"));
  QLabel *olderDesc = mutedText(t.restoreOverwriteOlderDesc(), dialog);
  older->setContentsMargins(16, 0, 0, 0);
  olderDesc->setContentsMargins(16, 0, 0, 0);
  // Hidden to match the overwrite switch, which starts off; its slot shows and hides the two
  // together.
  older->hide();
  olderDesc->hide();
  column->addWidget(older);
  column->addWidget(olderDesc);
  auto *line = new QFrame(dialog);
  line->setFrameShape(QFrame::HLine);
  column->addWidget(line);
  auto *tree = new QTreeWidget(dialog);
  tree->setObjectName(QStringLiteral("restoreTree"));
  tree->setHeaderHidden(true);
  tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The tree is fixed open: no arrows, no collapsing by the user, and everything expanded once the
  // items exist.
  tree->setRootIsDecorated(false);
  tree->setItemsExpandable(false);
  tree->setIndentation(20);
  tree->setItemDelegate(new IndentedRows(tree));
  tree->setTextElideMode(Qt::ElideRight);
  const QColor ink = dialog->palette().color(QPalette::WindowText);
  QList<QTreeWidgetItem *> items;
  // The folder last seen at each depth. A folder's row comes before the rows inside it, so the
  // entry one level up is the parent. For A (0), A1 (1), B (0), A1 finds A at index 0, and then B
  // takes that place.
  QList<QTreeWidgetItem *> folderAtDepth;
  for (const RestoreTreeRow &row : state->rows()) {
    // The view's items recurse per level (expanding, deleting), and the depth comes from the file:
    // deeper rows line up at the deepest level shown.
    const int depth = std::min(row.depth, maxShownRestoreDepth);
    // Without an entry one level up the row lands at the top level. A row at depth 40 is placed at
    // 32 and hangs below the folder last seen at 31.
    QTreeWidgetItem *parent = depth > 0 ? folderAtDepth.value(depth - 1) : nullptr;
    // A note stored without a title is named as every list names it.
    const QString label = row.label.isEmpty() ? t.untitled() : row.label;
    auto *item = parent ? new QTreeWidgetItem(parent, QStringList{label}) : new QTreeWidgetItem(tree, QStringList{label});
    item->setData(0, Qt::UserRole, row.id);
    // Tells the slot which set the id belongs to, since folder and note ids are kept apart and the
    // id alone does not say.
    item->setData(0, Qt::UserRole + 1, row.folder);
    // A vault note or a template is listed as any note is; where it goes back is the restore's
    // business, not a choice here.
    item->setIcon(0, materialIcon(row.folder ? QStringLiteral("folder") : QStringLiteral("description"), ink, 18));
    // Without the auto-tristate flag the view passes no ticks between parent and child by itself;
    // the slot below does that through the state.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    // Matches the state, in which everything starts chosen. The slot is connected only later, so
    // filling the tree does not trigger it.
    item->setCheckState(0, Qt::Checked);
    items.append(item);
    if (row.folder) {
      // Cuts off the deeper folders of the branch before, so that none of them can be taken for
      // the parent of a later row.
      folderAtDepth.resize(depth + 1);
      folderAtDepth[depth] = item;
    }
  }
  tree->expandAll();
  auto *empty = new QLabel(t.backupInvalid(), dialog);
  empty->setAlignment(Qt::AlignCenter);
  column->addWidget(state->rows().isEmpty() ? static_cast<QWidget *>(empty) : tree, 1);
  // Only one of the two is in the layout. The other is still a child of the dialog and would be
  // drawn at its corner if it stayed visible.
  if (state->rows().isEmpty()) tree->hide(); else empty->hide();
  auto *buttons = new QDialogButtonBox(dialog);
  addTextButton(buttons, t.cancel());
  QPushButton *confirm = addFilledButton(buttons, t.restore());
  confirm->setObjectName(QStringLiteral("restoreConfirm"));
  confirm->setEnabled(state->canConfirm());
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  outer->addWidget(buttons);
  // Only the visibility follows the switch. A ticked box keeps its value while hidden, so the
  // selection can carry `onlyOlder` with `overwrite` off.
  QObject::connect(overwrite, &AppSwitch::toggled, dialog, [state, older, olderDesc](bool on) {
    state->overwrite = on;
    older->setVisible(on);
    olderDesc->setVisible(on);
  });
  QObject::connect(older, &QCheckBox::toggled, dialog, [state](bool on) { state->onlyOlder = on; });
  // Raised while the slot writes ticks back: each changed tick emits itemChanged again, and
  // without the flag the slot would enter itself for every row.
  auto syncing = std::make_shared<bool>(false);
  QObject::connect(tree, &QTreeWidget::itemChanged, dialog, [state, items, confirm, syncing](QTreeWidgetItem *item) {
    if (*syncing) return;
    const QString id = item->data(0, Qt::UserRole).toString();
    const bool on = item->checkState(0) == Qt::Checked;
    if (item->data(0, Qt::UserRole + 1).toBool())
      state->setFolder(id, on);
    else
      state->setNote(id, on);
    *syncing = true;
    // `items` was filled in the order of the rows, so index i means the same row in both. All rows
    // are written because a tick on one folder can change its whole subtree.
    for (qsizetype i = 0; i < items.size(); ++i)
      items[i]->setCheckState(0, state->chosen(state->rows().at(i)) ? Qt::Checked : Qt::Unchecked);
    *syncing = false;
    confirm->setEnabled(state->canConfirm());
  });
  auto dialogResult = run(dialog);
  const int result = co_await std::move(dialogResult);
  // The confirm button is disabled while nothing is chosen; this test makes an empty choice count
  // as a cancel in any case.
  if (!dialog || result != QDialog::Accepted || !state->canConfirm()) co_return std::nullopt;
  co_return state->selection();
}

void WidgetBackupDialogs::showProgress(BackupProgressController *controller) {
  // There is one slot for a progress dialog, so an earlier one has to go before `_progress` is
  // overwritten.
  closeProgress();
  const AppLocalizations &t = _texts();
  auto *dialog = new ProgressDialog(_window ? _window->window() : nullptr);
  dialog->setObjectName(QStringLiteral("backupProgressDialog"));
  dialog->setWindowModality(Qt::WindowModal);
  auto *column = new QVBoxLayout(dialog);
  // Its gaps are narrower than the layout's own spacing: they are all set here.
  const int spacing = column->spacing();
  column->setSpacing(0);
  QLabel *title = dialogTitleLabel(backupProgressTitle(t, controller->phase()), dialog);
  column->addWidget(title);
  column->addSpacing(4);
  auto *bar = new QProgressBar(dialog);
  // A range from 0 to 0 makes the bar show movement without a percentage; how far the work is
  // stands in the text below it.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  column->addWidget(bar);
  column->addSpacing(20);
  auto *phase = new QLabel(dialog);
  phase->setObjectName(QStringLiteral("backupPhaseText"));
  phase->setMinimumWidth(280);
  column->addWidget(phase);
  column->addSpacing(spacing);
  auto *buttons = new QDialogButtonBox(dialog);
  QPushButton *cancel = addTextButton(buttons, t.cancel());
  cancel->setObjectName(QStringLiteral("backupCancel"));
  column->addWidget(buttons);
  // The controller may be gone before the dialog is, so each slot tests this pointer first.
  QPointer<BackupProgressController> watched(controller);
  // Copied, so that the slot does not depend on this object still being there.
  auto texts = _texts;
  // Fetches the texts anew each time, so a change of language shows at the next update. Once
  // cancelled, the button stays disabled with its other label until the owner closes the dialog.
  auto redraw = [watched, texts, title, phase, cancel] {
    if (!watched) return;
    const AppLocalizations &tt = texts();
    title->setText(backupProgressTitle(tt, watched->phase()));
    phase->setText(backupPhaseText(tt, watched->phase(), watched->count()));
    cancel->setText(watched->cancelled() ? tt.backupCancelling() : tt.cancel());
    cancel->setEnabled(!watched->cancelled());
  };
  // Called once by hand, because the signal comes only with the next change and the labels would
  // be empty until then.
  redraw();
  QObject::connect(controller, &BackupProgressController::changed, dialog, redraw);
  QObject::connect(cancel, &QPushButton::clicked, dialog, [watched] {
    if (watched) watched->cancel();
  });
  // Makes the same request as the button, and does so even while the button is disabled, so
  // cancel() can be called more than once.
  dialog->onEscape = [watched] {
    if (watched) watched->cancel();
  };
  _progress = dialog;
  dialog->open();
}

void WidgetBackupDialogs::closeProgress() {
  if (!_progress) return;
  // The cast holds because showProgress puts nothing but a ProgressDialog here. The flag must be
  // set before close(), which the dialog would otherwise ignore.
  static_cast<ProgressDialog *>(_progress.data())->ownerClosing = true;
  _progress->close();
  _progress->deleteLater();
  _progress = nullptr;
}

void WidgetBackupDialogs::showBusy() {
  closeBusy();
  // Keeps the function that takes the indicator away again; closeBusy calls it.
  _closeBusy = showBusyDialog(_window, QString());
}

void WidgetBackupDialogs::closeBusy() {
  // The member is emptied before the call, so a second or nested closeBusy finds nothing to close.
  if (auto close = std::exchange(_closeBusy, nullptr)) close();
}

std::function<QCoro::Task<>()> settingsBackupPassphraseSetup(QWidget *screen, AppSettings &settings) {
  // Guarded, because the screen can be gone by the time the returned function is called, and also
  // while the passphrase is being asked for. `settings` is held by reference and must outlive that
  // function.
  QPointer<QWidget> shown(screen);
  return [shown, &settings]() -> QCoro::Task<> {
    if (!shown) co_return;
    WidgetBackupDialogs dialogs(shown, [shown]() -> const AppLocalizations & { return viewTexts(shown); });
    // The last argument lets the setup ask whether the screen still exists. `dialogs` lives in
    // this coroutine's frame, so it stays valid until the setup has finished.
    auto passphraseSetUp = setUpBackupPassphrase(dialogs, settings, [shown] { return bool(shown); });
    co_await std::move(passphraseSetUp);
  };
}
