/*
 * Builds a warning box around a link and runs it modally, reducing the answer to a yes or no.
 */
#include "app/platform/link_consent_prompt.h"

#include <QMessageBox>
#include <QPointer>

#include "engine/l10n/tessel_editor_l10n.h"

QMessageBox *buildLinkConsentBox(QWidget *parent, const QUrl &url) {
  auto *box = new QMessageBox(parent);
  box->setIcon(QMessageBox::Warning);
  box->setWindowTitle(TesselEditorL10n::current().openLink());
  // Plain text keeps any markup inside the address from being rendered.
  box->setTextFormat(Qt::PlainText);
  // The full address, never shortened or prettified: the user judges what will run.
  box->setText(url.toString(QUrl::FullyEncoded));
  box->setStandardButtons(QMessageBox::Open | QMessageBox::Cancel);
  box->setDefaultButton(QMessageBox::Cancel);
  box->setEscapeButton(QMessageBox::Cancel);
  return box;
}

bool askToOpenLink(QWidget *parent, const QUrl &url) {
  // `exec` runs a nested event loop in which the parent may be destroyed along with its box; the
  // guarded pointer then turns null.
  QPointer<QMessageBox> box = buildLinkConsentBox(parent, url);
  const int answer = box->exec();
  if (box) box->deleteLater();
  return answer == QMessageBox::Open;
}
