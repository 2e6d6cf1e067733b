#pragma once
// Tells what an image block's "url" holds: the picture's bytes as Base64 text, a web address, or
// (neither) a local file path. The popup uses the same address test before anything reaches the
// document.
#include <QString>

struct ImageSourceValidator {
  // Whole groups of four characters from A-Z, a-z, 0-9, + and /, the last group possibly ending
  // in = or ==. The empty text is no picture and does not count.
  static bool isBase64(const QString &text);
  // A web address: at most 2083 characters, not "mailto:", protocol (when given before "://")
  // http, https or ftp; host an IP address, "localhost" or a domain with a top-level domain and
  // no underscores; optional port 1..65535; no white space in the path, query or fragment.
  static bool isUrl(const QString &text);
};

enum class ImageSourceKind { base64, network, file };
ImageSourceKind imageSourceKind(const QString &source);
