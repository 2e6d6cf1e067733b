#pragma once
// Time-based one-time passwords (HMAC-SHA1, 30-second steps, six digits) and the Base32 text of
// their shared secrets, as authenticator apps read them from an otpauth:// address.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace localbackend {

inline constexpr int totpStepSeconds = 30;
inline constexpr int totpDigits = 6;

// RFC 4648 Base32 without padding (upper case).
QString base32Encode(const QByteArray &bytes);
// Upper or lower case, spaces and padding ignored; an invalid character gives an empty result.
QByteArray base32Decode(const QString &text);

// The step that `unixSeconds` falls in.
int64_t totpStep(int64_t unixSeconds);
// The six-digit code of `secret` for `step`, with leading zeros.
QString totpCode(const QByteArray &secret, int64_t step);

// Compares two texts in time that depends on their lengths only.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

}  // namespace localbackend
