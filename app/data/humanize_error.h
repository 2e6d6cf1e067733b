#pragma once
// The one text a screen shows for a caught error.
#include <QString>
#include <exception>

// A data API, storage or authentication error gives its trimmed message; any other error, and
// one whose message is empty, gives its full text form.
QString humanizeError(const std::exception &error);
QString humanizeError(std::exception_ptr error);
