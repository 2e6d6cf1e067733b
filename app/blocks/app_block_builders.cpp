/*
 * Assembles a map from block type to builder. Two entries derive from the engine's standard map,
 * heading by taking over its configuration and image by wrapping its builder; the others inserted
 * here are the app's own, with rich blocks added by a helper. Localized texts and heading styles
 * go in as functions captured by value, so those closures do not depend on `options` staying
 * alive.
 */
#include "app/blocks/app_block_builders.h"

#include "app/blocks/callout_block.h"
#include "app/blocks/code_block.h"
#include "app/blocks/gated_image_block.h"
#include "app/blocks/heading_with_children.h"
#include "app/blocks/rich_block_types.h"
#include "app/blocks/toc_block.h"
#include "app/settings/heading_text_style.h"
#include "app/settings/text_styles.h"
#include "app/blocks/marl_table_block.h"
#include "app/table/marl_table_model.h"
#include "app/blocks/spreadsheet_block.h"
#include "app/l10n/app_localizations.h"
#include "engine/editor/block_component/standard_block_components.h"

BlockComponentBuilderMap appBlockBuilders(const AppBlockOptions &options) {
  const BlockComponentBuilderMap &standard = standardBlockComponentBuilderMap();
  BlockComponentBuilderMap map;

  const auto engineHeading = standard.value(QStringLiteral("heading"));
  const auto styles = options.headingStyles;
  const QRgb onSurface = options.onSurface;
  // `styles` runs whenever the builder asks for a heading style, so changed settings come through
  // without a new map, whereas onSurface is fixed at this call. A missing engine heading leaves a
  // default configuration.
  map.insert(QStringLiteral("heading"),
             std::make_shared<HeadingWithChildrenBuilder>(
                 engineHeading ? engineHeading->configuration : BlockComponentConfiguration(),
                 [styles, onSurface](int level) { return headingTextStyle(onSurface, level, styles ? styles() : HeadingStyles()); }));

  const auto l10n = options.l10n;
  CalloutPickers pickers = CalloutPickers::standard();
  if (l10n) pickers.calloutLabel = [l10n] { return l10n().slashCallout(); };
  map.insert(QString::fromLatin1(CalloutKeys::type), std::make_shared<CalloutBlockComponentBuilder>(pickers));

  TocTexts texts;
  if (l10n) {
    texts.title = [l10n] { return l10n().tocTitle(); };
    texts.empty = [l10n] { return l10n().tocEmpty(); };
  }
  map.insert(QStringLiteral("spreadsheet"), std::make_shared<SpreadsheetBlockComponentBuilder>());
  map.insert(QString::fromLatin1(TocKeys::type), std::make_shared<TocBlockComponentBuilder>(texts));
  map.insert(QString::fromLatin1(MarlTableKeys::type), std::make_shared<MarlTableBlockComponentBuilder>());
  map.insert(QString::fromLatin1(MarlTableCellKeys::type), std::make_shared<MarlTableCellBlockComponentBuilder>());

  BlockComponentConfiguration codeConfiguration;
  // This text function is set even without l10n, so the lambda tests it and falls back to a fixed
  // text.
  codeConfiguration = codeConfiguration.copyWith(std::nullopt, std::nullopt, BlockComponentConfiguration::Text([l10n](const Node &) {
    return l10n ? l10n().slashCodeBlock() : QStringLiteral("Code…");
  }));
  map.insert(QString::fromLatin1(CodeBlockKeys::type), std::make_shared<CodeBlockComponentBuilder>(codeConfiguration));

  // Runs before the image insert: inserting an existing key replaces its value, so the gated
  // builder would win over an image builder added here.
  addRichBlockBuilders(map, options.richBlocks);

  // The gate wraps the engine's image builder only.
  if (const auto image = standard.value(QStringLiteral("image")))
    map.insert(QStringLiteral("image"), std::make_shared<GatedImageBlockBuilder>(options.allowExternalImages, image));
  return map;
}
