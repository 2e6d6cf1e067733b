#pragma once
// The inline formats that a single marker typed around text turns on: `code`, _italic_, ~strike~.
// Shared by the Markdown shortcuts and the text input's backtick check, so that one file can use
// both.

enum class FormatStyleByWrappingWithSingleChar { code, italic, strikethrough };
