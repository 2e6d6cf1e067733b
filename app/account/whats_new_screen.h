#pragma once
// The what's-new page: the shipped changelog's versions for this platform, newest first, each item
// in the current language.
#include <QList>
#include <optional>

#include "app/account/help_page.h"
#include "app/data/changelog.h"

class WhatsNewScreen : public HelpPage {
  Q_OBJECT
 public:
  // `asset` is the changelog to read (the shipped one by default).
  explicit WhatsNewScreen(QWidget *parent = nullptr, QString asset = QStringLiteral(":/assets/changelog.json"));

 protected:
  void fill(QVBoxLayout *column, const AppLocalizations &t) override;

 private:
  void _load();
  QString _asset;
  std::optional<QList<ChangelogVersion>> _versions;  // none while loading
};
