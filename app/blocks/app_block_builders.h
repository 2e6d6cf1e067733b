#pragma once
// The application's own block builders, for every editor of the app to register next to the
// engine's standard ones (inserting a type that is already there replaces its builder in place):
// the heading with children, the callout, the table of contents, the code block, the external
// image gate around the engine's image builder, the spanning table with its cells and the
// spreadsheet.
#include <QRgb>
#include <functional>

#include "app/blocks/rich_block_services.h"
#include "engine/editor/block_component/base_component/block_component_builder.h"

class AppLocalizations;
class HeadingStyles;

struct AppBlockOptions {
  // The user's "showExternalImages" setting when the editor is made.
  bool allowExternalImages = false;
  // The current heading styles, read at every build of a heading; empty: the default styles.
  std::function<HeadingStyles()> headingStyles;
  // The theme's on-surface colour, the heading text's base colour.
  QRgb onSurface = 0xFF1C1B1F;
  // The messages of the editor's window; empty: the built-in English texts.
  std::function<const AppLocalizations &()> l10n;
  // Settings, loaders and the renderer of the math, location, attachment, diagram and board blocks.
  RichBlockServices richBlocks;
};

BlockComponentBuilderMap appBlockBuilders(const AppBlockOptions &options = {});
