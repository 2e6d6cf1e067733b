/*
 * Carries copy, cut and paste through the system clipboard and, beside it, a block list kept in
 * process memory. storeRichCopy fills both, and handleUnifiedPaste recognises the editor's own
 * copy by comparing the clipboard's text with the remembered text. A paste that does not match is
 * sorted by its content into code text, Markdown, plain lines or an image and handed to the
 * matching paste function. Pasting is a coroutine because the format question and the image hook
 * can suspend it, so the editor state is checked again after such a wait.
 */
#include "app/editing/rich_clipboard.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>
#include <qcoro/qcorosignal.h>

#include "app/blocks/code_block.h"
#include "app/convert/md_note_codec.h"
#include "app/theme/button_kind.h"
#include "app/widgets/editor_dialog_scope.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/clipboard/editor_copy_paste.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/clipboard/tessel_clipboard.h"
#include "engine/editor/command/selection_transform.h"
#include "engine/editor/command/text_transforms.h"
#include "engine/editor/editor_component/service/shortcuts/command/clipboard_commands.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/detached_task.h"
#include "engine/infra/log.h"
#include "engine/plugins/html/document_html.h"

namespace detail_rich_clipboard {

// Set together with copiedNodes in storeRichCopy, and the two must stay a pair: this text is the
// key that decides whether the kept blocks may be pasted. When another program replaces the
// clipboard's text the blocks stay in memory but no longer match.
QString copiedText;
QList<NodePtr> copiedNodes;

// Keyed by the state's address without owning the state, so an entry stays until setPasteImageHook
// is called for that state with an empty hook.
QHash<const EditorState *, PasteImageHook> &imageHooks() {
  static QHash<const EditorState *, PasteImageHook> hooks;
  return hooks;
}

// The remembered text is joined with "\n", but a clipboard can hand the same text back with
// "\r\n"; without this step the comparison in handleUnifiedPaste would miss the editor's own copy.
// A lone "\r" is left alone here.
QString unifyLineEnds(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

// The kept blocks must survive for a second paste, so each use gets nodes of its own instead of
// the remembered ones.
QList<NodePtr> deepCopies(const QList<NodePtr> &nodes) {
  QList<NodePtr> copies;
  copies.reserve(nodes.size());
  for (const NodePtr &node : nodes) copies << node->copyWith();
  return copies;
}

// The caret's block after a range selection was deleted; none without a selection.
NodePtr blockAfterDeletingSelection(EditorState &state) {
  if (!state.selection()) return nullptr;
  // Deleting changes the selection, which is why it is read again below before its path is used.
  if (!state.selection()->isCollapsed()) SelectionTransform::deleteSelection(state, *state.selection());
  if (!state.selection()) return nullptr;
  return state.getNodeAtPath(state.selection()->start().path());
}

// The patterns are anchored with ^ and tested line by line, so one matching line is enough. "#
// Title" matches and "#tag" does not, because white space must follow the marks; "-[x] done" is
// caught by the task pattern alone, as the bullet pattern wants a space after the dash.
bool anyLineMatches(const QStringList &lines) {
  static const QList<QRegularExpression> blockPatterns{
      QRegularExpression(QStringLiteral("^\\s{0,3}#{1,6}\\s+\\S")),
      QRegularExpression(QStringLiteral("^\\s*[-*+]\\s+\\S")),
      QRegularExpression(QStringLiteral("^\\s*\\d+\\.\\s+\\S")),
      QRegularExpression(QStringLiteral("^\\s*[-*+]\\s*\\[[ xX]\\]\\s")),
      QRegularExpression(QStringLiteral("^\\s*>\\s+\\S")),
  };
  for (const QString &line : lines)
    for (const QRegularExpression &pattern : blockPatterns)
      if (pattern.match(line).hasMatch()) return true;
  return false;
}

}  // namespace detail_rich_clipboard

namespace richclip = detail_rich_clipboard;

// Handed out by reference so that the editor page can store itself here. The QPointer turns null
// when that widget is destroyed, so a paste then finds no view instead of a dangling one.
QPointer<QWidget> &activeEditorContext() {
  static QPointer<QWidget> context;
  return context;
}

const QString &richCopyText() { return richclip::copiedText; }
const QList<NodePtr> &richCopyNodes() { return richclip::copiedNodes; }

// An empty hook removes the entry, so handleUnifiedPaste goes on to the engine's paste for this
// editor.
void setPasteImageHook(EditorState &state, PasteImageHook hook) {
  if (hook) {
    richclip::imageHooks().insert(&state, std::move(hook));
  } else {
    richclip::imageHooks().remove(&state);
  }
}

std::optional<ClipboardImage> readClipboardImage() {
  // A PNG is taken as it is; a picture in another format is turned into one.
  static const QStringList formats{QStringLiteral("image/png"),  QStringLiteral("image/jpeg"),
                                   QStringLiteral("image/gif"),  QStringLiteral("image/bmp"),
                                   QStringLiteral("image/webp"), QStringLiteral("image/tiff")};
  // The formats are tried in list order, PNG first. One that is missing, cannot be decoded or
  // cannot be saved as PNG gives way to the next, and nullopt comes back after the last.
  const TesselClipboardData data = TesselClipboard::getData(formats);
  for (const QString &format : formats) {
    const QByteArray bytes = data.formats.value(format);
    if (bytes.isEmpty()) continue;
    if (format == formats.first()) return ClipboardImage{bytes, QStringLiteral("png")};
    const QImage image = QImage::fromData(bytes);
    if (image.isNull()) continue;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.save(&buffer, "PNG") && !png.isEmpty()) return ClipboardImage{png, QStringLiteral("png")};
  }
  return std::nullopt;
}

// One block line settles it, while inline marks need two different kinds, since a single kind also
// turns up in ordinary text. "**a** and `b`" counts two kinds and passes; "**a** and **b**" counts
// one and does not.
bool looksLikeMarkdown(const QString &text) {
  if (richclip::anyLineMatches(text.split(QLatin1Char('\n')))) return true;
  static const QList<QRegularExpression> inlinePatterns{
      QRegularExpression(QStringLiteral("\\*\\*[^*\\n]+\\*\\*")),
      QRegularExpression(QStringLiteral("\\[[^\\]\\n]+\\]\\([^)\\n]+\\)")),
      QRegularExpression(QStringLiteral("`[^`\\n]+`")),
  };
  int kinds = 0;
  for (const QRegularExpression &pattern : inlinePatterns)
    if (pattern.match(text).hasMatch()) ++kinds;
  return kinds >= 2;
}

NodePtr plainBlock(const QString &type, const Delta &delta) {
  Json attributes = Json::object();
  attributes["delta"] = delta.toJson();
  // A pasted task starts unticked, even when the block it was pasted into is ticked.
  if (type == QLatin1String("todo_list")) attributes["checked"] = false;
  return Node::create(type, std::move(attributes));
}

// Returns false without touching the clipboard or the kept blocks when there is no range, which
// lets the copy and cut commands report the key as ignored.
bool storeRichCopy(EditorState &state) {
  if (!state.selection() || state.selection()->isCollapsed()) return false;
  // Normalised so that a selection dragged backwards gives the text and blocks in document order.
  const Selection selection = state.selection()->normalized();
  const QString text = TextTransforms::getTextInSelection(state, selection).join(QLatin1Char('\n'));
  richclip::copiedText = text;
  richclip::copiedNodes = state.getSelectedNodes(selection);
  // Beside the text the copied blocks as HTML, so that another program pastes them formatted.
  TesselClipboardData data;
  data.text = text;
  // The page for the HTML is built from copies, which keeps the remembered blocks out of that
  // temporary document.
  data.html = documentToHTML(Document(pageNode(richclip::deepCopies(richclip::copiedNodes))));
  TesselClipboard::setContent(data);
  return true;
}

QCoro::Task<std::optional<PasteChoice>> askPasteFormat(QWidget *context) {
  const AppLocalizations &l10n = viewTexts(context);
  // A QPointer, because the box belongs to `context` and can be destroyed with it while the
  // coroutine waits; the check after the wait then answers nullopt.
  QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Question, l10n.pasteMarkdownTitle(),
                                              l10n.pasteMarkdownBody(), QMessageBox::NoButton, context);
  // Two text buttons and the filled one that converts.
  QPushButton *cancel = box->addButton(l10n.cancel(), QMessageBox::RejectRole);
  QPushButton *raw = box->addButton(l10n.pasteAsRaw(), QMessageBox::ActionRole);
  QPushButton *formatted = box->addButton(l10n.pasteAsMarkdown(), QMessageBox::AcceptRole);
  setButtonKind(cancel, ButtonKind::text);
  setButtonKind(raw, ButtonKind::text);
  setButtonKind(formatted, ButtonKind::filled);
  box->setDefaultButton(formatted);
  // open() returns at once, so the answer has to be awaited through finished.
  box->open();
  co_await qCoro(box.data(), &QMessageBox::finished);
  if (!box) co_return std::nullopt;
  QAbstractButton *clicked = box->clickedButton();
  // Deleted from the event loop rather than here, as this code can be running inside the box's own
  // finished signal.
  box->deleteLater();
  if (clicked == static_cast<QAbstractButton *>(formatted)) co_return PasteChoice::formatted;
  if (clicked == static_cast<QAbstractButton *>(raw)) co_return PasteChoice::raw;
  // Cancel and closing the box both end here, and the caller then pastes nothing.
  co_return std::nullopt;
}

PasteFormatAsker &pasteFormatAsker() {
  static PasteFormatAsker asker = askPasteFormat;
  return asker;
}

// The order of the branches is the rule: code blocks come first, so even the editor's own copied
// blocks arrive there as literal text; the kept blocks come before the Markdown test, so an own
// copy is pasted without a question; images are considered when the clipboard has no text.
QCoro::Task<> handleUnifiedPaste(EditorState &state, QWidget *context) {
  if (!state.selection()) co_return;
  QPointer<EditorState> guard(&state);
  const std::optional<QString> text = TesselClipboard::getData().text;
  // The paste shortcut passes no context, so its question is asked over the active editor page.
  QPointer<QWidget> dialogContext = context ? context : activeEditorContext().data();

  if (isInCodeBlock(state) && text && !text->isEmpty()) {
    if (!state.selection()->isCollapsed()) SelectionTransform::deleteSelection(state, *state.selection());
    TextTransforms::insertTextAtCurrentSelection(state, richclip::unifyLineEnds(*text));
    co_return;
  }
  // An own copy is recognised by equal text alone, so the same text copied again elsewhere also
  // brings back the kept blocks.
  if (!richclip::copiedNodes.isEmpty() && text && richclip::unifyLineEnds(*text) == richclip::copiedText) {
    QList<NodePtr> blocks = richclip::deepCopies(richclip::copiedNodes);
    if (blocks.size() == 1) {
      EditorCopyPaste::pasteSingleLineNode(state, blocks.first());
    } else {
      co_await pasteRichBlocks(state, std::move(blocks));
    }
    co_return;
  }
  if (text && !text->isEmpty()) {
    if (!looksLikeMarkdown(*text)) {
      co_await pastePlainTextSmart(state, *text);
      co_return;
    }
    // Stays raw when there is no view to ask over, so Markdown is then pasted as plain lines.
    std::optional<PasteChoice> choice = PasteChoice::raw;
    if (dialogContext) {
      EditorDialogScope scope(state, nullptr);
      choice = co_await pasteFormatAsker()(dialogContext);
      // The dialog takes the focus from the editor; without a restored selection there is no place
      // to paste at.
      if (!scope.restoreSelection()) co_return;
    }
    if (!guard || guard->isDisposed() || !choice) co_return;
    if (*choice == PasteChoice::formatted) {
      co_await pasteMarkdown(state, *text);
    } else {
      co_await pastePlainTextSmart(state, *text);
    }
    co_return;
  }
  if (PasteImageHook hook = richclip::imageHooks().value(&state)) {
    // Silent, because a missing image is no failure here: the engine's own paste still follows.
    const bool pasted = co_await hook(true);
    if (pasted || !guard) co_return;
  }
  pasteCommand()->execute(state);
}

// Makes one block per line. With "abc|def" and the lines "x" and "y" the result is "abcx" and
// "ydef", the caret after "y". Blank lines at both ends are dropped, and text with nothing else in
// it leaves the document and the selection as they were.
QCoro::Task<> pastePlainTextSmart(EditorState &state, QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = text.split(QLatin1Char('\n'));
  while (!lines.isEmpty() && lines.first().trimmed().isEmpty()) lines.removeFirst();
  while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
  if (lines.isEmpty()) co_return;
  NodePtr block = richclip::blockAfterDeletingSelection(state);
  if (!block) co_return;
  const std::optional<Delta> delta = block->delta();
  if (!delta) {
    Transaction transaction = state.transaction();
    QList<NodePtr> paragraphs;
    for (const QString &line : lines) paragraphs << plainBlock(QStringLiteral("paragraph"), Delta().insert(line));
    // A block without text cannot be split, so the lines become paragraphs after it.
    transaction.insertNodes(block->path().next(), paragraphs, false);
    transaction.selectionAfter = state.selection();
    state.apply(std::move(transaction));
    co_return;
  }
  if (lines.size() == 1) {
    TextTransforms::insertTextAtCurrentSelection(state, lines.first());
    co_return;
  }
  static const QStringList listTypes{QStringLiteral("bulleted_list"), QStringLiteral("numbered_list"),
                                     QStringLiteral("todo_list")};
  // List items continue as the same kind of list; in other blocks, such as a heading, the first
  // line keeps the block's type and the rest become paragraphs.
  const QString type = listTypes.contains(block->type()) ? block->type() : QStringLiteral("paragraph");
  const int caret = state.selection()->start().offset();
  const Delta head = delta->slice(0, caret);
  const Delta tail = delta->slice(caret);

  QList<NodePtr> blocks;
  Json firstAttributes = block->attributes();
  firstAttributes["delta"] = (head + Delta().insert(lines.first(), Json::object())).toJson();
  blocks << block->copyWith(std::nullopt, std::nullopt, firstAttributes);
  for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
    // A blank line inside the text would make an empty bullet, so lists skip it; between
    // paragraphs it is kept as an empty one.
    if (lines.at(i).trimmed().isEmpty() && type != QLatin1String("paragraph")) continue;
    blocks << plainBlock(type, Delta().insert(lines.at(i)));
  }
  blocks << plainBlock(type, Delta().insert(lines.last()) + tail);
  const Path at = block->path();
  Transaction transaction = state.transaction();
  transaction.insertNodes(at, blocks, false);
  // The first new block already holds the old block's head, so the old one goes in the same
  // transaction and both changes are applied together.
  transaction.deleteNode(block);
  Path last = at;
  last.last() += int(blocks.size()) - 1;
  // The last block starts with the last line and then the old tail, so that line's length is the
  // offset between them.
  transaction.selectionAfter = Selection::collapsed(Position(last, int(lines.last().size())));
  state.apply(std::move(transaction));
}

QCoro::Task<> pasteMarkdown(EditorState &state, QString text) {
  Json decoded = MdNoteCodec::decode(text);
  QList<NodePtr> blocks;
  auto document = decoded.find("document");
  if (document != decoded.end() && document->is_object()) {
    auto children = document->find("children");
    if (children != document->end() && children->is_array()) {
      blocks.reserve(qsizetype(children->size()));
      // The decoded maps are moved into the blocks, not copied: a long paste has tens of thousands.
      for (Json &child : *children) blocks << Node::fromJson(std::move(child));
    }
  }
  // Text that decodes to no blocks is still pasted, as plain lines.
  if (blocks.isEmpty()) {
    co_await pastePlainTextSmart(state, text);
  } else if (blocks.size() == 1) {
    EditorCopyPaste::pasteSingleLineNode(state, blocks.first());
  } else {
    co_await pasteRichBlocks(state, std::move(blocks));
  }
}

QCoro::Task<> pasteRichBlocks(EditorState &state, QList<NodePtr> blocks) {
  if (blocks.isEmpty()) co_return;
  NodePtr block = richclip::blockAfterDeletingSelection(state);
  if (!block) co_return;
  const std::optional<Delta> delta = block->delta();
  // An empty paragraph without children gives way to the pasted blocks, so no blank line is left
  // above them; a block with text or children stays and they follow it.
  const bool replace = (!delta || delta->isEmpty()) && !block->hasChildren();
  const Path at = replace ? block->path() : block->path().next();
  Transaction transaction = state.transaction();
  transaction.insertNodes(at, blocks, false);
  if (replace) transaction.deleteNode(block);
  Path last = at;
  // With three blocks and the caret's block at index 3, a replacement fills 3 to 5 and an
  // insertion 4 to 6, so the caret lands in 5 or 6.
  last.last() += int(blocks.size()) - 1;
  const std::optional<Delta> lastText = blocks.last()->delta();
  transaction.selectionAfter = Selection::collapsed(Position(last, lastText ? int(lastText->length()) : 0));
  state.apply(std::move(transaction));
}

const CommandShortcutEventPtr &richCopyCommand() {
  static const CommandShortcutEventPtr event = std::make_shared<CommandShortcutEvent>(
      QStringLiteral("copy the selected content"), QStringLiteral("ctrl+c"),
      [] { return QStringLiteral("Kopiëren (met opmaak)"); },
      [](EditorState &state) { return storeRichCopy(state) ? KeyEventResult::handled : KeyEventResult::ignored; },
      QStringLiteral("cmd+c"));
  return event;
}

const CommandShortcutEventPtr &richCutCommand() {
  static const CommandShortcutEventPtr event = std::make_shared<CommandShortcutEvent>(
      QStringLiteral("cut the selected content"), QStringLiteral("ctrl+x"),
      [] { return QStringLiteral("Knippen (met opmaak)"); },
      [](EditorState &state) {
        // The copy comes first, since deleting first would leave nothing to store.
        if (!storeRichCopy(state) || !state.selection()) return KeyEventResult::ignored;
        SelectionTransform::deleteSelection(state, state.selection()->normalized());
        return KeyEventResult::handled;
      },
      QStringLiteral("cmd+x"));
  return event;
}

const CommandShortcutEventPtr &richPasteCommand() {
  static const CommandShortcutEventPtr event = std::make_shared<CommandShortcutEvent>(
      QStringLiteral("paste the content"), QStringLiteral("ctrl+v"),
      [] { return QStringLiteral("Plakken (met opmaak)"); },
      [](EditorState &state) {
        if (!state.selection()) return KeyEventResult::ignored;
        // The key is answered before the paste is done, as the paste may still wait for the user.
        runDetached(handleUnifiedPaste(state), lcEditor(), QStringLiteral("paste"));
        return KeyEventResult::handled;
      },
      QStringLiteral("cmd+v"));
  return event;
}
