#include "engine/infra/json_nesting.h"

bool jsonNestsDeeperThan(QByteArrayView text, int limit) {
  int depth = 0;
  const char *const data = text.data();
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char c = data[i];
    if (c == '"') {
      // Most of a note's bytes are in its strings: pass over them without the bracket checks.
      for (++i; i < size && data[i] != '"'; ++i)
        if (data[i] == '\\') ++i;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}
