#pragma once
// A bound on how deeply JSON text from outside may nest. Reading, copying and writing a JSON tree
// recurse once per level, so text nested deeper than this is refused before anything parses it.
#include <QByteArray>

constexpr int maxJsonNesting = 512;

// True when `text` opens more than `limit` arrays or objects inside each other. A flat scan that
// only follows brackets outside strings: safe on any input, malformed or not.
bool jsonNestsDeeperThan(const QByteArray &text, int limit = maxJsonNesting);
