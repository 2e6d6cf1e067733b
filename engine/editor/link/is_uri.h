#pragma once
// Whether a typed text is a link the link menu accepts.
#include <QString>

// A web address (scheme http, https or ftp or none; a host that is an IP address, "localhost" or
// a domain with a top-level domain and without underscores; an optional port 1..65535; no blanks
// after the host; at most 2083 characters), a "scheme://x..." text, or a "mailto:"/"file:" text.
bool isUri(const QString &text);
// "scheme://" followed by a character that is neither "/" nor white space, any letter case.
bool isCustomUrl(const QString &text);
