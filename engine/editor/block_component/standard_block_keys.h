/*
 * Holds the strings under which blocks are typed and their data stored, as compile-time constants
 * grouped by block type. A block's node and the code reading it meet only through these strings,
 * so changing one makes data stored under the old string unreadable to that code.
 */
#pragma once
// Type names and data keys of the standard blocks, shared by the node factories, the block
// views of each type and the converters.

struct PageBlockKeys {
  static constexpr const char *type = "page";
};

// Keys every text block may carry besides its text.
struct BlockComponentKeys {
  // The text blocks below repeat this string in their own structs; the copies have to stay equal
  // for code that reads either one.
  static constexpr const char *delta = "delta";
  // Differs from the inline text attribute, which is spelled "bg_color"; the two are not
  // interchangeable.
  static constexpr const char *backgroundColor = "bgColor";
  static constexpr const char *align = "align";
  static constexpr const char *textDirection = "textDirection";
};

struct ParagraphBlockKeys {
  static constexpr const char *type = "paragraph";
  static constexpr const char *delta = "delta";
  static constexpr const char *textDirection = "textDirection";
};

struct HeadingBlockKeys {
  static constexpr const char *type = "heading";
  static constexpr const char *delta = "delta";
  // Its text is appended to the heading's placeholder.
  static constexpr const char *level = "level";
};

struct QuoteBlockKeys {
  static constexpr const char *type = "quote";
  static constexpr const char *delta = "delta";
};

struct TodoListBlockKeys {
  static constexpr const char *type = "todo_list";
  static constexpr const char *checked = "checked";
  static constexpr const char *delta = "delta";
};

struct BulletedListBlockKeys {
  static constexpr const char *type = "bulleted_list";
  static constexpr const char *delta = "delta";
};

struct NumberedListBlockKeys {
  static constexpr const char *type = "numbered_list";
  static constexpr const char *delta = "delta";
  static constexpr const char *number = "number";
};

struct DividerBlockKeys {
  static constexpr const char *type = "divider";
};

struct ImageBlockKeys {
  static constexpr const char *type = "image";
  static constexpr const char *url = "url";
  static constexpr const char *align = "align";
  static constexpr const char *height = "height";
  static constexpr const char *width = "width";
};

struct TableBlockKeys {
  static constexpr const char *type = "table";
  // The table edits read both lengths as whole numbers, take 0 when one is missing or not whole,
  // and rewrite the length whenever a row or column is added or removed.
  static constexpr const char *colsLen = "colsLen";
  static constexpr const char *rowsLen = "rowsLen";
  static constexpr const char *colDefaultWidth = "colDefaultWidth";
  static constexpr const char *rowDefaultHeight = "rowDefaultHeight";
  static constexpr const char *colMinimumWidth = "colMinimumWidth";
  static constexpr const char *borderWidth = "borderWidth";
  static constexpr const char *colsHeight = "colsHeight";
};

struct TableCellBlockKeys {
  static constexpr const char *type = "table/cell";
  // Positions count from 0, so a table with three columns uses 0 to 2. A cell without two
  // whole-number positions is not found by the table edits.
  static constexpr const char *colPosition = "colPosition";
  static constexpr const char *rowPosition = "rowPosition";
  static constexpr const char *width = "width";
  static constexpr const char *height = "height";
  // Stored on each cell of the column, not on the table; a cell added by a new row copies it from
  // the column's top cell. The row colour works the same way across columns.
  static constexpr const char *colBackgroundColor = "colBackgroundColor";
  static constexpr const char *rowBackgroundColor = "rowBackgroundColor";
};
