/*
 * Recognises links to notes in formatted text, measures the run around an offset and lists the
 * notes that a document links to. The lookups by offset share one search, which turns a block's
 * inserts into pieces with start offsets and widens the match over neighbours with the same
 * target. Listing walks the block tree instead, carrying one set of seen identifiers so that a
 * target is reported once.
 */
#include "app/editing/note_links.h"

#include <QSet>

#include "engine/core/document/document.h"
#include "engine/core/document/node.h"
#include "engine/editor/block_component/base_component/node_text.h"
#include "engine/editor_state/editor_state.h"

QString noteLinkHref(const QString &noteId) { return QString::fromLatin1(noteLinkPrefix) + noteId; }

std::optional<QString> noteLinkId(const std::optional<QString> &href) {
  const QString prefix = QString::fromLatin1(noteLinkPrefix);
  // The prefix alone is not a note link; at least one character has to follow. The prefix followed
  // by "abc" gives "abc".
  if (!href || !href->startsWith(prefix) || href->size() <= prefix.size()) return std::nullopt;
  return href->mid(prefix.size());
}

namespace detail_note_links {

std::optional<QString> hrefOf(const Attributes &attributes) {
  if (!attributes.is_object()) return std::nullopt;
  const auto it = attributes.find("href");
  // A target that is not a string counts as no link and does not throw.
  if (it == attributes.end() || !it->is_string()) return std::nullopt;
  return fromStd(it->get_ref<const std::string &>());
}

struct Piece {
  std::optional<QString> href;
  int start = 0;
  int length = 0;
};

// The filter judges only the piece found at the offset. If that piece is refused, no other piece
// is tried, even one that touches the same offset.
std::optional<LinkRun> runAt(const Node &block, int offset, const std::function<bool(const QString &)> &accept) {
  const auto delta = blockDelta(block);
  if (!delta) return std::nullopt;
  QList<Piece> pieces;
  int running = 0;
  for (const TextOperation &op : delta->operations()) {
    if (op.isInsert()) pieces.append({hrefOf(op.attributes()), running, int(op.length())});
    running += int(op.length());
  }
  int found = -1;
  for (int i = 0; i < pieces.size(); ++i) {
    // With plain text at 0 to 2 and a link at 2 to 5, offset 2 stops at the plain text, while 3
    // and 5 find the link.
    if (pieces[i].start <= offset && offset <= pieces[i].start + pieces[i].length) {
      found = i;
      break;
    }
  }
  if (found < 0 || !pieces[found].href || !accept(*pieces[found].href)) return std::nullopt;
  const QString href = *pieces[found].href;
  // Other formatting splits a link into several inserts. Pieces at 5, 7 and 10 with lengths 2, 3
  // and 1 and one target become a run from 5 with length 6.
  int first = found, last = found;
  while (first > 0 && pieces[first - 1].href == href) --first;
  while (last + 1 < pieces.size() && pieces[last + 1].href == href) ++last;
  const int start = pieces[first].start;
  return LinkRun{href, start, pieces[last].start + pieces[last].length - start};
}

void collectOutgoing(const Node &node, QList<OutgoingLink> &links, QSet<QString> &listed) {
  if (const auto delta = blockDelta(node)) {
    std::optional<QString> current;
    QString buffer;
    // Ends the current link and clears the state even when its target is already listed, so text
    // from a repeated link cannot leak into the next one.
    const auto flush = [&] {
      if (current && !listed.contains(*current)) {
        links.append({*current, buffer.isEmpty() ? *current : buffer});
        listed.insert(*current);
      }
      current.reset();
      buffer.clear();
    };
    for (const TextOperation &op : delta->operations()) {
      if (!op.isInsert()) {
        flush();
        continue;
      }
      const auto id = noteLinkId(hrefOf(op.attributes()));
      if (!id) {
        flush();
        continue;
      }
      // Inserts in a row with the same identifier add to one text, so a partly bold link keeps its
      // full wording.
      if (id != current) {
        flush();
        current = id;
      }
      buffer += op.text();
    }
    // A link that runs to the end of the block has nothing after it to end it, so it is stored
    // here.
    flush();
  }
  // A block's own text comes before its children, which gives document order.
  for (const NodePtr &child : node.children()) collectOutgoing(*child, links, listed);
}

}  // namespace detail_note_links

std::optional<LinkRun> linkRunAt(const Node &block, int offset) {
  return detail_note_links::runAt(block, offset, [](const QString &href) { return !href.isEmpty(); });
}

std::optional<LinkRun> noteLinkRunAt(const Node &block, int offset) {
  return detail_note_links::runAt(block, offset, [](const QString &href) { return noteLinkId(href).has_value(); });
}

std::optional<QString> linkHrefAtSelection(const EditorState &editorState) {
  // Unlike the menu's lookup, this answers only for a collapsed caret and accepts any target that
  // is not empty.
  const auto &selection = editorState.selection();
  if (!selection || !selection->isCollapsed()) return std::nullopt;
  const NodePtr node = editorState.getNodeAtPath(selection->start().path());
  if (!node || !blockDelta(*node)) return std::nullopt;
  const auto run = linkRunAt(*node, selection->start().offset());
  if (!run) return std::nullopt;
  return run->href;
}

QList<OutgoingLink> outgoingNoteLinks(const Json &content) {
  if (!content.is_object()) return {};
  const auto it = content.find("document");
  if (it == content.end() || !it->is_object()) return {};
  QList<OutgoingLink> links;
  try {
    const Document document = Document::fromJson(content);
    QSet<QString> listed;
    // The walk starts at the root's children, and they share one set, so a target repeated in a
    // later block is skipped.
    for (const NodePtr &child : document.root()->children()) detail_note_links::collectOutgoing(*child, links, listed);
  } catch (const std::exception &) {
    // A failure part of the way through returns nothing, not the links gathered so far.
    return {};
  }
  return links;
}
