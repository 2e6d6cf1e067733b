#pragma once
// What the standard toolbar items (and the application's own) share: the block types that offer
// text items, the two visibility tests, the test of an inline format over the selection and the
// tooltip texts with their keyboard-shortcut lines.
#include <QSet>
#include <QString>

class Delta;
class EditorState;
class Selection;

// "paragraph", "numbered_list", "bulleted_list", "quote", "todo_list", "heading".
const QSet<QString> &toolbarItemWhiteList();

// A selection whose every block has text and a type of the white list.
bool onlyShowInTextType(const EditorState &editorState);
// A selection inside one block that has text and a type of the white list.
bool onlyShowInSingleSelectionAndTextType(const EditorState &editorState);

// Whether every text run of the selected range carries `key` with the value true exactly (false
// for a collapsed selection and for a range without text).
bool isFormatOnInSelection(const EditorState &editorState, const Selection &selection, const QString &key);

// The tooltip of a format or alignment name ("bold", "align_left", "text_direction_rtl", ...):
// its localised name, for the five formats followed by the shortcut line of this platform.
QString getTooltipText(const QString &name);
// A line break and the text of this platform; empty on other platforms.
QString shortcutTooltips(const QString &macOS, const QString &windows, const QString &linux);
// The localised "H1", "H2", "H3"; empty for other levels.
QString levelToTooltips(int level);
