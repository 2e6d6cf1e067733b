#pragma once
// The one text a screen shows for a caught error, and the one a log line shows.
#include <QString>
#include <exception>

// A data API, storage or authentication error gives its trimmed message; any other error, and
// one whose message is empty, gives its full text form.
QString humanizeError(const std::exception &error);
QString humanizeError(std::exception_ptr error);

// The full text form of an error (what() of a std::exception), for logs.
QString errorText(std::exception_ptr error);
