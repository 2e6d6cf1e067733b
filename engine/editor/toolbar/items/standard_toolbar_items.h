#pragma once
// The engine's ready-made toolbar items: turn the selected block into a paragraph, a heading of
// level 1, 2 or 3 or a quote, and toggle the inline formats. Built once, on first use, and shared.
#include "engine/editor/toolbar/toolbar_item.h"

// "editor.paragraph", group 1.
const ToolbarItemPtr &paragraphItem();
// "editor.h1", "editor.h2", "editor.h3", group 1.
const ToolbarItems &headingItems();
// "editor.quote", group 3.
const ToolbarItemPtr &quoteItem();
// "editor.underline", "editor.bold", "editor.italic", "editor.strikethrough", "editor.code",
// group 2, in this order.
const ToolbarItems &markdownFormatItems();
