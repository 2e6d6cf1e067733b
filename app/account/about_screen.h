#pragma once
// The about page (name, tagline, description, version, build date) and the legal page it leads to
// (privacy, terms and refund pages on the legal website, and the open-source licences).
#include <QString>
#include <functional>

#include "app/account/help_page.h"

class QUrl;

// Where the legal pages live and how a web address is opened outside the application.
struct HelpLinks {
  QString legalBase;
  std::function<void(const QUrl &)> openUrl;  // its outcome is not reported
};

// The page of the open-source licences this build links, headed by the product name and the build
// identifier as its version, over `parent`.
void showLicencePage(QWidget *parent);

class AboutScreen : public HelpPage {
  Q_OBJECT
 public:
  AboutScreen(HelpLinks links, QWidget *parent = nullptr);

 protected:
  void fill(QVBoxLayout *column, const AppLocalizations &t) override;

 private:
  void openLegal();
  HelpLinks _links;
};

class LegalScreen : public HelpPage {
  Q_OBJECT
 public:
  LegalScreen(HelpLinks links, QWidget *parent = nullptr);

 protected:
  void fill(QVBoxLayout *column, const AppLocalizations &t) override;

 private:
  void openLicences();
  HelpLinks _links;
};
