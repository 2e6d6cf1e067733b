#include "app/blocks/app_block_builders.h"

#include "app/blocks/marl_table_block.h"
#include "app/blocks/marl_table_model.h"
#include "app/blocks/spreadsheet_block.h"

BlockComponentBuilderMap appBlockBuilders() {
  return BlockComponentBuilderMap{
      {QStringLiteral("spreadsheet"), std::make_shared<SpreadsheetBlockComponentBuilder>()},
      {QString::fromLatin1(MarlTableKeys::type), std::make_shared<MarlTableBlockComponentBuilder>()},
      {QString::fromLatin1(MarlTableCellKeys::type), std::make_shared<MarlTableCellBlockComponentBuilder>()},
  };
}
