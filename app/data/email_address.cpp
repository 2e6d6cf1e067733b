#include "app/data/email_address.h"

#include <QRegularExpression>

bool looksLikeEmailAddress(const QString &address) {
  static const QRegularExpression form(QStringLiteral("^[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)+$"));
  return form.match(address).hasMatch();
}
