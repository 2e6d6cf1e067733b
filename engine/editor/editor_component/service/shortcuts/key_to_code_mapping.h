#pragma once
// Key names of key bindings and the logical key identifiers that key events carry.
//
// Identifiers follow one plan: a key that types a printable character has that character's code
// point (letters the lower-case one); a key without a character has 0x100000000 + its key number;
// a key that exists only physically or with a side (left Shift, keypad keys) has 0x200000000 + n.
#include <QHash>
#include <QString>

#include <optional>

// Every key name, lower-cased, to its logical key identifier. Built once, on first use.
const QHash<QString, qint64> &keyToCodeMapping();

// The identifier of a key name in any case, or none for a name the table does not hold.
std::optional<qint64> keyCodeOf(const QString &keyName);

// Identifiers that the dispatch and the key-event adapter refer to by name.
namespace LogicalKey {
inline constexpr qint64 unidentified = 0x100000001;
inline constexpr qint64 numpadBase = 0x200000200;  // + the character of the keypad key
}  // namespace LogicalKey
