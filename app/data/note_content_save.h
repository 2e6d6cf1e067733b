#pragma once
// An open note's content as its save hands it to the store.
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "engine/infra/json.h"

// Shared, not copied (a large note's copy holds a thread for a frame), with its stored text when
// the save already wrote it straight from the editor's document: compact JSON, byte for byte
// jsonText(*content).
struct NoteContentSave {
  std::shared_ptr<const Json> content;
  std::optional<std::string> text;
  QString searchText;
};
