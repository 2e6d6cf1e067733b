/*
 * Builds the about page, the legal page and the licence dialog. A page's constructor stores its
 * links and calls rebuild(); fill() then adds the widgets to the column it is given. Control runs
 * from the about page's button through openLegal(), which pushes a LegalScreen with a copy of the
 * same links, and from there to an outside address through openUrl or to showLicencePage() inside
 * the application.
 */
#include "app/account/about_screen.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/auth/legal_documents.h"
#include "app/data/date_time_format.h"
#include "app/data/update_checker.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"
#include "app/widgets/marlowen_logo.h"

namespace detail_about_screen {

// Answers the bare language code, used both for the build date and for the legal addresses, so the
// two agree. A view with no scope above it counts as English.
QString languageOf(const QWidget *view) {
  LocalizationScope *scope = LocalizationScope::of(view);
  return scope ? scope->locale().languageCode() : QStringLiteral("en");
}

// The icons are painted in `ink` once, when the row is made, so a row keeps its colours until it
// is built again. The button draws its own icon and text; the optional layout inside it places
// nothing but the outside mark.
QPushButton *linkRow(const QString &icon, const QString &label, bool external, const QColor &ink, QWidget *parent) {
  auto *row = new QPushButton(parent);
  row->setFlat(true);
  row->setIcon(materialIcon(icon, ink, 22));
  row->setText(label);
  row->setStyleSheet(QStringLiteral("text-align: left; padding: 10px;"));
  row->setCursor(Qt::PointingHandCursor);
  if (external) {
    // At the row's end, the sign of a page that opens outside the application.
    auto *end = new QHBoxLayout(row);
    // The right margin of 10 equals the style sheet's padding, so the mark stands as far from the
    // right edge as the text's padding on the left.
    end->setContentsMargins(0, 0, 10, 0);
    end->addStretch(1);
    auto *outside = new QLabel(row);
    outside->setObjectName(QStringLiteral("legalOutside"));
    outside->setPixmap(materialIconPixmap(QStringLiteral("open_in_new"), ink, 18));
    end->addWidget(outside, 0, Qt::AlignVCenter);
  }
  return row;
}

// Small type, for the version lines under the description.
void makeSmall(QLabel *label) {
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  label->setFont(font);
}

// The open-source components this build links, with their licences.
const char *const components[] = {
    "Qt 6 — LGPL-3.0",        "QCoro — MIT",         "nlohmann/json — MIT",    "SQLite — public domain",
    "OpenSSL — Apache-2.0",   "Argon2 — CC0-1.0",    "libzip — BSD-3-Clause",  "cmark-gfm — BSD-2-Clause",
    "Gumbo — Apache-2.0",     "libqrencode — LGPL-2.1", "ICU — Unicode-3.0",   "HarfBuzz — MIT",
};

}  // namespace detail_about_screen

// rebuild() is called here and not from the base constructor: while HelpPage is under construction
// a virtual call cannot reach this class's fill(). The links are stored before it.
AboutScreen::AboutScreen(HelpLinks links, QWidget *parent) : HelpPage(460, parent), _links(std::move(links)) {
  setObjectName(QStringLiteral("aboutScreen"));
  rebuild();
}

void AboutScreen::fill(QVBoxLayout *column, const AppLocalizations &t) {
  addTitle(column, t.aboutMenu());
  QLabel *tagline = addText(column, t.aboutTagline());
  tagline->setStyleSheet(QStringLiteral("color: %1;").arg(accent().name()));
  addText(column, t.aboutDescription());
  auto *legal = new QPushButton(materialIcon(QStringLiteral("gavel"), accent(), 18), t.legalTitle());
  legal->setObjectName(QStringLiteral("aboutLegal"));
  setButtonKind(legal, ButtonKind::outlined);
  connect(legal, &QPushButton::clicked, this, &AboutScreen::openLegal);
  column->addWidget(legal, 0, Qt::AlignHCenter);
  QLabel *version = addText(column, QStringLiteral("Marlowen ") + UpdateChecker::appVersion(), true);
  version->setObjectName(QStringLiteral("aboutVersion"));
  version->setAlignment(Qt::AlignHCenter);
  detail_about_screen::makeSmall(version);
  // Without a known build date the line is left out, rather than shown with an empty date.
  if (const std::optional<QDateTime> built = buildDate()) {
    const QString date = formatDateSkeleton("yMMMMd", *built, detail_about_screen::languageOf(this));
    QLabel *updated = addText(column, t.aboutLastUpdated(date), true);
    updated->setObjectName(QStringLiteral("aboutLastUpdated"));
    updated->setAlignment(Qt::AlignHCenter);
    detail_about_screen::makeSmall(updated);
  }
}

// The legal page gets its own copy of the links and so does not depend on this page's member.
void AboutScreen::openLegal() { pushHelpPage(this, new LegalScreen(_links)); }

LegalScreen::LegalScreen(HelpLinks links, QWidget *parent) : HelpPage(560, parent), _links(std::move(links)) {
  setObjectName(QStringLiteral("legalScreen"));
  rebuild();
}

void LegalScreen::fill(QVBoxLayout *column, const AppLocalizations &t) {
  using detail_about_screen::linkRow;
  addTitle(column, t.legalTitle());
  const QColor ink = palette().color(QPalette::WindowText);
  const struct {
    const char *name;
    const char *icon;
    QString label;
    LegalDoc doc;
  } docs[] = {{"legalPrivacy", "privacy_tip", t.privacyPolicy(), LegalDoc::privacy},
              {"legalTerms", "description", t.termsOfService(), LegalDoc::terms},
              {"legalRefund", "receipt_long", t.refundPolicy(), LegalDoc::refund}};
  for (const auto &d : docs) {
    QPushButton *row = linkRow(QString::fromLatin1(d.icon), d.label, true, ink, nullptr);
    row->setObjectName(QString::fromLatin1(d.name));
    // Copied out because `docs` is a local table that is gone when fill() returns, while the click
    // comes later.
    const LegalDoc doc = d.doc;
    connect(row, &QPushButton::clicked, this, [this, doc] {
      // The address is put together at the click, so it follows the language in force at that
      // moment.
      const QUrl url(legalUrl(_links.legalBase, detail_about_screen::languageOf(this), doc));
      // Calling an empty std::function would throw, so without an opener, or with an invalid
      // address, the click does nothing.
      if (_links.openUrl && url.isValid()) _links.openUrl(url);
    });
    column->addWidget(row);
  }
  QPushButton *licences = linkRow(QStringLiteral("code"), t.openSourceLicenses(), false, ink, nullptr);
  licences->setObjectName(QStringLiteral("legalLicences"));
  connect(licences, &QPushButton::clicked, this, &LegalScreen::openLicences);
  column->addWidget(licences);
}

void LegalScreen::openLicences() { showLicencePage(this); }

// Returns at once: open() shows the dialog window-modal without a nested event loop. The dialog
// deletes itself when closed, so no pointer to it may be kept.
void showLicencePage(QWidget *parent) {
  const AppLocalizations &t = AppLocalizations::of(parent);
  auto *dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("licencePage"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(t.openSourceLicenses());
  auto *column = new QVBoxLayout(dialog);
  auto *head = new QLabel(QStringLiteral("<b>Marlowen</b><br>%1").arg(UpdateChecker::buildIdentifier()), dialog);
  column->addWidget(head);
  QStringList lines;
  // The table holds em dashes, which Latin-1 lacks, hence the decoding as UTF-8.
  for (const char *c : detail_about_screen::components) lines << QString::fromUtf8(c);
  auto *list = new QLabel(lines.join(QLatin1Char('\n')), dialog);
  // Plain text keeps the line breaks between the components and prevents a line from being read as
  // markup.
  list->setTextFormat(Qt::PlainText);
  column->addWidget(list);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  // A Close button has the reject role, so pressing it arrives as rejected() and no accepted()
  // needs handling.
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  column->addWidget(buttons);
  dialog->open();
}
