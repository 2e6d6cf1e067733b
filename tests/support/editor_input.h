#pragma once
// Small builders of editor input for tests: a selection inside one block, a key press.
#include <Qt>

#include <optional>

#include "engine/core/location/selection.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/editor_component/service/shortcuts/key_event.h"

inline Selection range(const Path &path, int start, int end) {
  return Selection(Position(path, start), Position(path, end));
}

inline KeyEvent keyDown(int qtKey, Qt::KeyboardModifiers modifiers) {
  KeyEvent event;
  event.logicalKey = logicalKeyFromQt(qtKey, modifiers);
  event.modifiers = modifiers;
  return event;
}

// Paragraph arguments with a given text (and optionally a text direction).
inline ParagraphNodeArgs withDelta(const Delta &delta, std::optional<QString> textDirection = std::nullopt) {
  ParagraphNodeArgs args;
  args.delta = delta;
  args.textDirection = std::move(textDirection);
  return args;
}
