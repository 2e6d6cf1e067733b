#pragma once
// Whether a typed text has the form of an e-mail address, before anything is sent to it.
#include <QString>

// One "@" with something before it and a dotted domain after it, and no blanks anywhere.
bool looksLikeEmailAddress(const QString &address);
