#pragma once
// A bound on how deeply JSON text from outside may nest. Reading, copying and writing a JSON tree
// recurse once per level, so text nested deeper than this is refused before anything parses it.
#include <QByteArrayView>

// What a request body or a stored value may nest.
constexpr int maxJsonNesting = 512;
// What `parseJson` and `parseJsonSax` read: a value at `maxJsonNesting` with the few levels that
// hold it (a list of rows, a backup's manifest). Deeper text is refused, whatever sent it.
constexpr int maxReadJsonNesting = maxJsonNesting + 8;

// True when `text` opens more than `limit` arrays or objects inside each other. A flat scan that
// only follows brackets outside strings: safe on any input, malformed or not.
bool jsonNestsDeeperThan(QByteArrayView text, int limit = maxJsonNesting);
