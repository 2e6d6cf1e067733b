/*
 * Builds the about dialog from top to bottom and opens it without waiting for it to close. The
 * wordmark and version come first, then a block of fixed width with the description and publisher,
 * then the buttons. Both buttons close the dialog; the licence button also opens the licence page
 * on the window of the widget that asked for the dialog. The texts are read once, while the dialog
 * is built.
 */
#include "app/settings_screen/settings_about_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/account/about_screen.h"
#include "app/data/update_checker.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/theme/button_kind.h"
#include "app/widgets/marlowen_logo.h"
#include "app/widgets/shell_dialogs.h"

namespace detail_settings_about_dialog {

// Small label text (12 px) in the muted colour.
QLabel *smallMuted(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPixelSize(12);
  label->setFont(font);
  // A palette role instead of a fixed colour, so the label follows a change of theme.
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

}  // namespace detail_settings_about_dialog

QDialog *showSettingsAboutDialog(QWidget *parent) {
  using detail_settings_about_dialog::smallMuted;
  const AppLocalizations &t = viewTexts(parent);
  QDialog *dialog = makeWindowModalDialog(parent, QStringLiteral("settingsAboutDialog"), t.aboutApp());
  // The dialog frees itself after closing, so a caller that keeps the returned pointer must guard
  // it.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto *column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(0);
  const QString version = QStringLiteral("Versie ") + UpdateChecker::appVersion();
  auto *wordmark = new MarlowenWordmark(30, false, QColor(), dialog);
  wordmark->setObjectName(QStringLiteral("aboutWordmark"));
  column->addWidget(wordmark, 0, Qt::AlignLeft);
  column->addSpacing(2);
  QLabel *versionLabel = smallMuted(version, dialog);
  versionLabel->setObjectName(QStringLiteral("aboutVersion"));
  column->addWidget(versionLabel);
  column->addSpacing(16);

  auto *content = new QWidget(dialog);
  // The fixed width decides where the description wraps and how wide the dialog's middle part is.
  content->setFixedWidth(320);
  auto *body = new QVBoxLayout(content);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  auto *description = new QLabel(t.aboutDescription(), content);
  description->setObjectName(QStringLiteral("aboutDescription"));
  description->setWordWrap(true);
  QFont medium = description->font();
  medium.setPixelSize(14);
  description->setFont(medium);
  body->addWidget(description);
  body->addSpacing(16);
  // The publisher: the app's own mark and three lines, the first in the primary colour.
  auto *publisher = new QHBoxLayout;
  publisher->setSpacing(8);
  // The logo is given its colours as values when the dialog is built, unlike the labels below,
  // which use palette roles.
  auto *logo = new MarlowenLogo(36, dialog->palette().color(QPalette::Highlight),
                                dialog->palette().color(QPalette::WindowText), false, content);
  logo->setObjectName(QStringLiteral("aboutPublisherLogo"));
  logo->setFixedSize(36, 36);
  publisher->addWidget(logo, 0, Qt::AlignTop);
  auto *lines = new QVBoxLayout;
  lines->setSpacing(0);
  auto *name = new QLabel(QStringLiteral("Marlowen"), content);
  name->setObjectName(QStringLiteral("aboutPublisherName"));
  QFont semibold = name->font();
  semibold.setWeight(QFont::DemiBold);
  name->setFont(semibold);
  name->setForegroundRole(QPalette::Highlight);
  lines->addWidget(name);
  lines->addWidget(smallMuted(t.aboutTagline(), content));
  lines->addWidget(smallMuted(UpdateChecker::buildIdentifier(), content));
  publisher->addLayout(lines, 1);
  body->addLayout(publisher);
  column->addWidget(content);
  column->addSpacing(16);

  // "Open-source licenses" first, then OK, in this order on every desktop.
  auto *buttons = new QHBoxLayout;
  // The stretch in front pushes both buttons to the right edge.
  buttons->addStretch(1);
  auto *licences = new QPushButton(t.openSourceLicenses(), dialog);
  setButtonKind(licences, ButtonKind::text);
  licences->setObjectName(QStringLiteral("aboutLicences"));
  auto *ok = new QPushButton(t.ok(), dialog);
  setButtonKind(ok, ButtonKind::filled);
  // Enter presses OK, not the licence button.
  ok->setDefault(true);
  ok->setObjectName(QStringLiteral("aboutOk"));
  buttons->addWidget(licences);
  buttons->addWidget(ok);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  // The parent may be deleted while the dialog is open; the guarded pointer then reads as null and
  // no licence page is shown.
  QPointer<QWidget> owner(parent);
  QObject::connect(licences, &QPushButton::clicked, dialog, [dialog, owner] {
    // `open` made the dialog block its parent window, so it is closed before the licence page
    // appears there. Deletion on close is deferred, so the rest of this handler can still run.
    dialog->reject();
    if (owner) showLicencePage(owner->window());
  });
  column->addLayout(buttons);
  // Returns at once, with the dialog showing; results arrive through the signals connected above.
  dialog->open();
  return dialog;
}
