#pragma once
// The Markdown source of a note: its document written as a Markdown note in an editable text, and,
// when saved, the document's blocks replaced by what the text reads as.
#include <QString>
#include <qcoro/qcorotask.h>

class EditorState;
class QWidget;

// One transaction: every top-level block of the editor's document goes (the last first) and the
// blocks the Markdown note text reads as stand at [0].
void replaceBlocksWithMarkdown(EditorState &state, const QString &markdown);

// A modal dialog over `parent` with the note's Markdown; Save replaces the blocks, Cancel, Escape
// and closing change nothing. True when saved.
QCoro::Task<bool> showMarkdownSourceDialog(QWidget *parent, EditorState &state);
