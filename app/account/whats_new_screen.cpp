/*
 * Shows the versions of a changelog asset in two passes. The constructor builds the page while no
 * versions are known, which gives a progress bar, and a zero timer then reads the asset and builds
 * the page again with the list. _versions carries the state between the passes: unset means still
 * loading, while an empty list means the read is over and there is nothing to show.
 */
#include "app/account/whats_new_screen.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/data/date_time_format.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/theme/material_icons.h"

WhatsNewScreen::WhatsNewScreen(QWidget *parent, QString asset) : HelpPage(560, parent), _asset(std::move(asset)) {
  setObjectName(QStringLiteral("whatsNewScreen"));
  rebuild();
  // Read after the first frame; a page closed before then takes the timer with it.
  QTimer::singleShot(0, this, [this] {
    _load();
    rebuild();
  });
}

// A missing or broken changelog shows no versions, without a message.
void WhatsNewScreen::_load() {
  QFile file(_asset);
  QList<ChangelogVersion> versions;
  if (file.open(QIODevice::ReadOnly)) {
    try {
      versions = parseChangelog(file.readAll(), QStringLiteral("macos"));
    } catch (const std::exception &) {
      versions.clear();
    }
  }
  // Set after a failed read too: an empty list still ends the loading state, where an unset one
  // would leave the progress bar up for good.
  _versions = std::move(versions);
}

void WhatsNewScreen::fill(QVBoxLayout *column, const AppLocalizations &t) {
  if (!_versions) {
    auto *busy = new QProgressBar;
    busy->setObjectName(QStringLiteral("whatsNewLoading"));
    // Equal bounds make Qt draw a moving bar without a percentage, as the read reports no
    // progress.
    busy->setRange(0, 0);
    busy->setMaximumWidth(120);
    column->addWidget(busy, 0, Qt::AlignCenter);
    return;
  }
  addTitle(column, t.whatsNewTitle());
  addText(column, t.whatsNewIntro());
  LocalizationScope *scope = LocalizationScope::of(this);
  const QString language = scope ? scope->locale().languageCode() : QStringLiteral("en");
  for (const ChangelogVersion &version : *_versions) {
    column->addSpacing(12);
    auto *head = new QHBoxLayout;
    auto *name = new QLabel(t.whatsNewVersion(version.version));
    name->setObjectName(QStringLiteral("whatsNewVersion"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    head->addWidget(name, 0, Qt::AlignBaseline);
    auto *date = new QLabel(formatDateSkeleton("yMMMMd", version.date, language));
    date->setStyleSheet(QStringLiteral("color: %1;").arg(muted().name()));
    head->addWidget(date, 0, Qt::AlignBaseline);
    head->addStretch(1);
    column->addLayout(head);
    auto *rule = new QFrame;
    rule->setFixedHeight(2);
    QColor faded = accent();
    faded.setAlphaF(0.55);
    // HexArgb keeps the alpha, which the default name() would drop: 0.55 of 255 is 140, so #rrggbb
    // becomes #8crrggbb.
    rule->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 "
                                       "transparent);")
                            .arg(faded.name(QColor::HexArgb)));
    column->addWidget(rule);
    for (const ChangelogItem &item : version.items) {
      auto *row = new QHBoxLayout;
      auto *check = new QLabel;
      check->setPixmap(materialIconPixmap(QStringLiteral("check_circle"), accent(), 18));
      row->addWidget(check, 0, Qt::AlignTop);
      auto *text = new QLabel(changelogItemText(item, language));
      text->setObjectName(QStringLiteral("whatsNewItem"));
      text->setWordWrap(true);
      // Changelog text that looks like markup must appear as written; Qt's default would guess and
      // render it as rich text.
      text->setTextFormat(Qt::PlainText);
      row->addWidget(text, 1);
      column->addLayout(row);
    }
  }
}
