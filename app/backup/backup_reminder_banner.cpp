/*
 * Shows the backup reminder as a row of icon, text and two buttons, with refresh() as the one
 * place that sets colours, texts and visibility. The constructor builds the row and calls it once;
 * after that the settings' changed signal and the widget's own language and palette events call
 * it. The uncut text stays in _fullText, and elideText() cuts it anew from there when the label
 * changes size or font, so a wider window brings the words back.
 */
#include "app/backup/backup_reminder_banner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "app/blocks/rich_block_support.h"
#include "app/l10n/app_localizations.h"
#include "app/settings/app_settings.h"
#include "app/theme/app_theme.h"
#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"
#include "app/l10n/localization_scope.h"

BackupReminderBanner::BackupReminderBanner(AppSettings &settings, std::function<void()> backUpNow, QWidget *parent)
    : QWidget(parent), _settings(settings) {
  setObjectName(QStringLiteral("backupBanner"));
  setAutoFillBackground(true);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 12, 6);
  _icon = new QLabel(this);
  row->addWidget(_icon);
  _text = new QLabel(this);
  _text->setObjectName(QStringLiteral("backupBannerText"));
  _text->setMinimumWidth(40);
  // The label's own width hint is ignored, so a long text does not force the row wider: the label
  // takes the room left over, down to 40 pixels, and the text is cut to fit.
  _text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(_text, 1);
  _text->installEventFilter(this);
  _later = new QPushButton(this);
  _later->setObjectName(QStringLiteral("backupBannerLater"));
  setButtonKind(_later, ButtonKind::text);
  row->addWidget(_later);
  _now = new QPushButton(this);
  _now->setObjectName(QStringLiteral("backupBannerNow"));
  setButtonKind(_now, ButtonKind::filled);
  row->addWidget(_now);
  // The row is not hidden here: refresh() sets its visibility once the settings report a change.
  connect(_later, &QPushButton::clicked, this, [this] { _settings.snoozeBackupReminder(); });
  connect(_now, &QPushButton::clicked, this, [backUpNow] {
    if (backUpNow) backUpNow();
  });
  connect(&_settings, &AppSettings::changed, this, &BackupReminderBanner::refresh);
  refresh();
}

void BackupReminderBanner::refresh() {
  const AppLocalizations &t = viewTexts(this);
  // The row lies on the secondary container of the app's theme, light or dark as the window is.
  const bool dark = palette().color(QPalette::Base).lightness() < 128;
  const QColor background =
      QColor::fromRgba(buildAppTheme(dark ? Brightness::dark : Brightness::light, _settings.values().appTheme).scheme.secondaryContainer);
  // Setting the palette raises PaletteChange, and changeEvent() then calls refresh() again. The
  // comparison ends that loop: the second pass finds the colour already in place.
  if (palette().color(QPalette::Window) != background) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    setPalette(pal);
  }
  // Drawn in the text's colour of the theme shown now, not of the one the banner was made in.
  _icon->setPixmap(materialIcon(QStringLiteral("backup"), palette().color(QPalette::WindowText), 20).pixmap(20, 20));
  _fullText = t.backupReminderText();
  _text->setToolTip(_fullText);
  elideText();
  _later->setText(t.backupReminderLater());
  _now->setText(t.backupReminderAction());
  setVisible(_settings.backupReminderDue());
}

void BackupReminderBanner::elideText() {
  _text->setText(_text->fontMetrics().elidedText(_fullText, Qt::ElideRight, std::max(0, _text->contentsRect().width())));
}

bool BackupReminderBanner::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _text && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) elideText();
  return QWidget::eventFilter(watched, event);
}

void BackupReminderBanner::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) refresh();
}
