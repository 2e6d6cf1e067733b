#pragma once
// A note's content map still being read on a worker when its editor's document is already there.
#include <exception>
#include <memory>

#include "engine/infra/json.h"

struct ArrivingContent {
  // None when the text could not be read: `failure` says why, as fetchNoteContent would throw it.
  std::shared_ptr<Json> content;
  std::exception_ptr failure;
};
