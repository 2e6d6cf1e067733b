#pragma once
// What the head of a stored object's download may say. Its Content-Type and Cache-Control come
// from whoever uploaded it, so both are read strictly and written back in one canonical form, and
// only types that run nothing are shown in place.
#include <QByteArray>
#include <optional>

namespace localbackend {

// `sent` as exactly one media type: "type/subtype" in lower case, with its charset when it names
// one (every other parameter is dropped); nothing for a list of types, a stray character or a
// line break.
std::optional<QByteArray> canonicalMediaType(const QByteArray &sent);

// Whether a browser shows an object of this canonical type without running anything in it.
bool isPassiveMediaType(const QByteArray &type);

// The Cache-Control an upload asks for, seconds ("3600") or "max-age=3600", as "max-age=3600";
// empty when none was sent; nothing for any other text.
std::optional<QByteArray> canonicalCacheControl(const QByteArray &sent);

}  // namespace localbackend
