/*
 * Builds a form with two fields whose error line and confirm button are worked out again on each
 * text change, and runs it modally through `showLinkDialog`. The same `normalizeLinkUrl` check
 * decides whether the button is enabled and what address is stored. The outcome is kept in
 * `_result`, which is filled just before `accept()`, so a cancelled dialog hands back none.
 */
#include "app/editing/link_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/editing/link_address.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/button_kind.h"
#include "app/widgets/shell_dialogs.h"

// The message is copied because `l10n` is not kept, while `_refresh` needs the text as long as the
// dialog lives.
LinkDialog::LinkDialog(const AppLocalizations &l10n, const QString &text, const QString &url, bool editing,
                       QWidget *parent)
    : QDialog(parent), _invalidText(l10n.linkUrlInvalid()) {
  setWindowTitle(editing ? l10n.linkEditTitle() : l10n.linkInsertTitle());
  auto *layout = new QVBoxLayout(this);
  auto *textLabel = new QLabel(l10n.linkTextLabel(), this);
  _text = new QLineEdit(text, this);
  _text->setPlaceholderText(l10n.linkTextHint());
  auto *urlLabel = new QLabel(QStringLiteral("URL"), this);
  _url = new QLineEdit(url, this);
  _url->setPlaceholderText(QStringLiteral("https://…"));
  _error = new QLabel(this);
  // The theme's error colour: a fixed red does not read on the dark dialog.
  _error->setStyleSheet(QStringLiteral("color: palette(bright-text)"));
  for (QWidget *w : {static_cast<QWidget *>(textLabel), static_cast<QWidget *>(_text)}) layout->addWidget(w);
  // 12 px between the two fields, the layout's own spacing included.
  layout->addSpacing(12 - layout->spacing());
  for (QWidget *w : {static_cast<QWidget *>(urlLabel), static_cast<QWidget *>(_url), static_cast<QWidget *>(_error)})
    layout->addWidget(w);
  auto *buttons = new QDialogButtonBox(this);
  if (editing) {
    QPushButton *remove = buttons->addButton(l10n.delete_(), QDialogButtonBox::DestructiveRole);
    setButtonKind(remove, ButtonKind::text);
    connect(remove, &QPushButton::clicked, this, [this] {
      // Removal does not go through `submit()`, so it works even when the fields are empty or hold
      // an invalid address.
      _result = LinkResult{std::nullopt, QString(), true};
      accept();
    });
  }
  connect(addTextButton(buttons, l10n.cancel()), &QPushButton::clicked, this, &QDialog::reject);
  _confirm = addFilledButton(buttons, editing ? l10n.save() : l10n.slashGroupInsert());
  connect(_confirm, &QPushButton::clicked, this, [this] { submit(); });
  layout->addWidget(buttons);
  // The fields' column is 360 wide.
  setMinimumWidth(360 + layout->contentsMargins().left() + layout->contentsMargins().right());
  connect(_text, &QLineEdit::textChanged, this, [this] { _refresh(); });
  connect(_url, &QLineEdit::textChanged, this, [this] { _refresh(); });
  connect(_text, &QLineEdit::returnPressed, _url, [this] { _url->setFocus(); });
  connect(_url, &QLineEdit::returnPressed, this, [this] { submit(); });
  (editing ? _url : _text)->setFocus();
  // The fields got their first text before the signals were connected, so the starting state is
  // computed here. `_confirm` and `_error` must exist by now.
  _refresh();
}

bool LinkDialog::valid() const {
  return !_text->text().trimmed().isEmpty() && normalizeLinkUrl(_url->text()).has_value();
}

void LinkDialog::submit() {
  // Enter in the address field gets here even while the button is disabled, so validity is checked
  // again.
  if (!valid()) return;
  _result = LinkResult{normalizeLinkUrl(_url->text()), _text->text().trimmed(), false};
  accept();
}

void LinkDialog::_refresh() {
  // An empty address shows no error, so a new dialog does not open with a complaint; `valid()`
  // still keeps the button disabled.
  const bool invalid = !_url->text().trimmed().isEmpty() && !normalizeLinkUrl(_url->text());
  _error->setText(invalid ? _invalidText : QString());
  _error->setVisible(invalid);
  _confirm->setEnabled(valid());
}

std::optional<LinkResult> showLinkDialog(QWidget *parent, const AppLocalizations &l10n, const QString &text,
                                         const QString &url, bool editing) {
  // The result is returned by value, so it is copied out before this local dialog is destroyed.
  LinkDialog dialog(l10n, text, url, editing, parent);
  dialog.exec();
  return dialog.result();
}
