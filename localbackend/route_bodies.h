#pragma once
// How much body each route takes, and where it is kept while it arrives, by what the app sends:
// - none: every GET and HEAD, every DELETE outside storage (whose removal by prefixes names them
//   in its body), the manifest, the health check and every unknown route;
// - `formBodyBytes`: the identity provider's sign-in form;
// - `smallBodyBytes`: the other authentication routes, storage's JSON routes (signing, listing,
//   removal by prefixes) and the edge functions;
// - `contactBodyBytes`: "contact-submit", whose attachment may be 10 MiB before Base64;
// - `dataBodyBytes`: the data API; a note of 100,000 blocks is 28 MB as the app sends it (content
//   and search text), about twice that in scripts of two bytes a character;
// - `uploadBodyBytes`, written to disk as it arrives: storage uploads.
#include "localbackend/server_request.h"

namespace localbackend {

constexpr qint64 formBodyBytes = 64LL * 1024;
constexpr qint64 smallBodyBytes = 1024LL * 1024;
constexpr qint64 contactBodyBytes = 16LL * 1024 * 1024;
constexpr qint64 dataBodyBytes = 64LL * 1024 * 1024;
constexpr qint64 uploadBodyBytes = 64LL * 1024 * 1024;

BodyRule bodyRuleOf(const ServerRequest &request);

}  // namespace localbackend
