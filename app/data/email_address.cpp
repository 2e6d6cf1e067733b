#include "app/data/email_address.h"

#include <QRegularExpression>

bool looksLikeEmailAddress(const QString &address) {
  // The end is \z because $ would also match before a final newline.
  static const QRegularExpression form(QStringLiteral("^[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)+\\z"));
  return form.match(address).hasMatch();
}
