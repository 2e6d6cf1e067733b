#pragma once
// The application's rich block types (math, location, attachment, diagram, board): the builders
// an editor registers for them and the insert commands the slash menu offers, with the message
// key of each entry's name and its keywords. Boards have no entry: they come only from stored
// notes; the attachment entry runs the file picker of the page's `AttachmentScope`.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "app/blocks/rich_block_services.h"
#include "engine/editor/block_component/base_component/block_component_builder.h"

class AppLocalizations;
class EditorState;

// Registers (or replaces in place) the builders of "math", "location", "attachment" and "board",
// and gives the "code" builder its diagram renderer.
void addRichBlockBuilders(BlockComponentBuilderMap &map, const RichBlockServices &services);

struct RichBlockInsert {
  const char *type;
  // The slash entry's name and a fallback while no messages are loaded.
  QString (AppLocalizations::*label)() const;
  const char *fallbackLabel;
  // The entry's icon: one glyph (UTF-8).
  const char *icon;
  QStringList keywords;
  // `parent`: the widget dialogs open over.
  std::function<void(EditorState &state, QWidget *parent)> insert;
};
QList<RichBlockInsert> richBlockInserts(const RichBlockServices &services = {});
