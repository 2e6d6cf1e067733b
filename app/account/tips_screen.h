#pragma once
// The tips page: less obvious features and keys in six fixed sections, in the current language.
#include <QList>
#include <QString>

#include "app/account/help_page.h"

struct _Tip {
  QString icon;  // a Material icon name
  QString title;
  QString body;
};

struct _TipSection {
  QString icon;
  QString heading;
  QList<_Tip> tips;
};

// The six sections with their tips, in display order, from the message table `t`.
QList<_TipSection> _sectionsFor(const AppLocalizations &t);

class TipsScreen : public HelpPage {
  Q_OBJECT
 public:
  explicit TipsScreen(QWidget *parent = nullptr);

 protected:
  void fill(QVBoxLayout *column, const AppLocalizations &t) override;
};
