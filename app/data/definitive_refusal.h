#pragma once
// Whether a failed write is worth trying again.
#include <exception>

// A refusal that no retry will change: a 4xx answer other than 401 (token), 408 (time-out) and 429
// (rate limit), or a storage path that cannot be formed. Everything else (no answer, a server
// fault) may pass later.
bool definitiveRefusal(const std::exception_ptr &error);
