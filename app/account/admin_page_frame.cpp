#include "app/account/admin_page_frame.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/theme/material_icons.h"
#include "engine/l10n/locale_id.h"

const AppLocalizations &adminTexts(const QObject *view) {
  if (LocalizationScope *scope = view ? LocalizationScope::of(view) : nullptr) return scope->localizations();
  static const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  return *english;
}

QToolButton *adminBarButton(QWidget *parent, const QString &icon, const QString &tooltip, const QString &objectName) {
  auto *button = new QToolButton(parent);
  button->setObjectName(objectName);
  button->setAutoRaise(true);
  button->setToolTip(tooltip);
  button->setIcon(materialIcon(icon, parent->palette().color(QPalette::WindowText), 22));
  button->setIconSize(QSize(22, 22));
  return button;
}

QHBoxLayout *addAdminTopBar(QWidget *page, QVBoxLayout *column, QWidget *title) {
  page->setProperty("ownTopBar", true);
  auto *bar = new QWidget(page);
  bar->setObjectName(QStringLiteral("adminTopBar"));
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 8, 8, 8);
  QToolButton *back = adminBarButton(bar, QStringLiteral("arrow_back"), QObject::tr("Back"), QStringLiteral("adminBack"));
  QObject::connect(back, &QToolButton::clicked, page, [page] {
    // The pushed page around this one holds the arrow that removes it.
    if (QWidget *host = page->parentWidget())
      if (auto *hostBack = host->findChild<QToolButton *>(QStringLiteral("pageBack"))) hostBack->click();
  });
  row->addWidget(back);
  title->setParent(bar);
  row->addWidget(title);
  row->addStretch(1);
  column->addWidget(bar);
  return row;
}
