/*
 * Failed assertions print strings as text, because argument-dependent lookup finds these overloads
 * in QString's own global namespace.
 */
#pragma once
// Readable GoogleTest output for Qt strings.
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
// Entries stay unquoted, so a list of a and b prints as [a, b].
inline void PrintTo(const QStringList &l, std::ostream *os) {
  *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}
inline std::ostream &operator<<(std::ostream &os, const QString &s) { return os << s.toStdString(); }
