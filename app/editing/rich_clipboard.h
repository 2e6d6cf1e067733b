#pragma once
// Copy, cut and paste in the note editor. A rich copy puts the plain text and the copied blocks'
// HTML on the system clipboard (other programs paste it formatted) and keeps the copied blocks in
// process memory; a paste whose clipboard text is exactly that copy's text inserts the kept blocks.
// A paste here never reads the clipboard's HTML. Every other paste takes one path: literal text inside
// code blocks, Markdown turned into blocks after asking, line-aware plain text that makes one block
// per line, and with no text on the clipboard the editor's image hook or the engine's own paste.
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "engine/core/document/delta.h"
#include "engine/core/document/node.h"
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

class EditorState;
class QWidget;

enum class PasteChoice { formatted, raw };

// The view of the most recently built editor page: the paste question is asked over it when the
// caller gives no view.
QPointer<QWidget> &activeEditorContext();

// Asks whether Markdown text is pasted as blocks or as raw text; none when cancelled. The default
// shows the modal question over `context`; tests put their own answer in its place.
using PasteFormatAsker = std::function<QCoro::Task<std::optional<PasteChoice>>(QWidget *context)>;
PasteFormatAsker &pasteFormatAsker();
QCoro::Task<std::optional<PasteChoice>> askPasteFormat(QWidget *context);

// The editor's clipboard-image paste: answers true when it pasted an image; `silent` keeps it from
// telling the user that the clipboard holds no image.
using PasteImageHook = std::function<QCoro::Task<bool>(bool silent)>;
void setPasteImageHook(EditorState &state, PasteImageHook hook);

// The clipboard's picture as PNG bytes with its file extension ("png"); none when the clipboard
// holds no picture or it cannot be read.
struct ClipboardImage {
  QByteArray bytes;
  QString ext;
};
std::optional<ClipboardImage> readClipboardImage();

// The remembered blocks of the last rich copy or cut, and its text.
const QString &richCopyText();
const QList<NodePtr> &richCopyNodes();

bool storeRichCopy(EditorState &state);
QCoro::Task<> handleUnifiedPaste(EditorState &state, QWidget *context = nullptr);
QCoro::Task<> pastePlainTextSmart(EditorState &state, QString text);
QCoro::Task<> pasteMarkdown(EditorState &state, QString text);
QCoro::Task<> pasteRichBlocks(EditorState &state, QList<NodePtr> blocks);
bool looksLikeMarkdown(const QString &text);
NodePtr plainBlock(const QString &type, const Delta &delta);

const CommandShortcutEventPtr &richCopyCommand();
const CommandShortcutEventPtr &richCutCommand();
const CommandShortcutEventPtr &richPasteCommand();
