/*
 * Connects the rich block types to an editor along two paths: builders that turn stored nodes into
 * views, and slash menu entries that put new blocks into a note. Both take what they need from the
 * same RichBlockServices. The diagram has an insert entry but no builder of its own, because it is
 * drawn by the code block's builder once that has a renderer.
 */
#include "app/blocks/rich_block_types.h"

#include "app/blocks/attachment_block.h"
#include "app/blocks/attachment_scope.h"
#include "app/blocks/board_block.h"
#include "app/blocks/code_block.h"
#include "app/blocks/location_block.h"
#include "app/blocks/math_block.h"
#include "app/blocks/mermaid_block.h"
#include "app/l10n/app_localizations.h"

void addRichBlockBuilders(BlockComponentBuilderMap &map, const RichBlockServices &services) {
  map.insert(QString::fromLatin1(AttachmentKeys::type), std::make_shared<AttachmentBlockComponentBuilder>(services));
  map.insert(QString::fromLatin1(BoardKeys::type), std::make_shared<BoardBlockComponentBuilder>(services));
  map.insert(QString::fromLatin1(MathKeys::type), std::make_shared<MathBlockComponentBuilder>(services));
  map.insert(QString::fromLatin1(LocationKeys::type), std::make_shared<LocationBlockComponentBuilder>(services));
  // The code builder has to be in the map before this runs: when it is absent or of another class
  // the cast gives null and diagrams get no renderer. The map holds shared pointers, so setting
  // the field changes the registered builder itself.
  if (auto code = std::dynamic_pointer_cast<CodeBlockComponentBuilder>(map.value(QString::fromLatin1(CodeBlockKeys::type))))
    code->mermaid = services.mermaid;
}

QList<RichBlockInsert> richBlockInserts(const RichBlockServices &services) {
  // The formula and location entries capture a copy of the services, so the list may outlive the
  // object passed in.
  return {
      {AttachmentKeys::type, &AppLocalizations::slashAttachment, "Bijlage", "\U0001F4CE",
       {QStringLiteral("bijlage"), QStringLiteral("attachment"), QStringLiteral("bestand"), QStringLiteral("file"),
        QStringLiteral("upload"), QStringLiteral("pdf")},
       [](EditorState &, QWidget *parent) {
         // The scope is looked up when the entry is chosen, not when the list is built; without a
         // scope or a picker the entry does nothing.
         if (AttachmentScope *scope = AttachmentScope::of(parent); scope && scope->onPickAttachments) scope->onPickAttachments();
       }},
      {MathKeys::type, &AppLocalizations::slashMath, "Formule", "\u2211",
       {QStringLiteral("formule"), QStringLiteral("wiskunde"), QStringLiteral("math"), QStringLiteral("latex"),
        QStringLiteral("tex"), QStringLiteral("vergelijking"), QStringLiteral("equation")},
       [services](EditorState &state, QWidget *parent) { insertMathAfterSelection(state, services, parent); }},
      {"mermaid", &AppLocalizations::slashMermaid, "Diagram (Mermaid)", "\u21F6",
       {QStringLiteral("mermaid"), QStringLiteral("diagram"), QStringLiteral("stroomschema"), QStringLiteral("flowchart"),
        QStringLiteral("grafiek"), QStringLiteral("chart")},
       [](EditorState &state, QWidget *) { insertMermaidAfterSelection(state); }},
      {LocationKeys::type, &AppLocalizations::slashLocation, "Locatie", "\u25CE",
       {QStringLiteral("locatie"), QStringLiteral("location"), QStringLiteral("plaats"), QStringLiteral("kaart"),
        QStringLiteral("map"), QStringLiteral("adres"), QStringLiteral("coordinaten"), QStringLiteral("plus code")},
       [services](EditorState &state, QWidget *parent) { insertLocationAfterSelection(state, services, parent); }},
  };
}
