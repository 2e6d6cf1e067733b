#pragma once
// The content of an editor page as its note is stored, taken at one moment and written out when
// called, on any thread (a save's worker as a rule); it throws when the content cannot be written
// out.
#include <functional>
#include <string>

#include "engine/infra/json.h"

struct PageContentSnapshot {
  std::function<Json()> content;
  // When the page has it: the same content's stored text written straight from the document,
  // jsonText of what `content` gives, byte for byte, without the map between.
  std::function<std::string()> storedText;
  Json operator()() const { return content(); }
};
