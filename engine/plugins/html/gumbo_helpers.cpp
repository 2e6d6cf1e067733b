/*
 * Runs gumbo with its memory taken from an arena and gives readers a uniform view of the resulting
 * nodes. The kind checks decide which member of a node's union may be read, and the tag, child and
 * text helpers rely on them.
 */
#include "engine/plugins/html/gumbo_helpers.h"

#include <vector>

#include "engine/plugins/parse_arena.h"

namespace detail_gumbo_helpers {

void *arenaAllocate(void *arena, size_t size) { return static_cast<ParseArena *>(arena)->allocate(size); }
// Does nothing, because the arena frees all of its memory at once.
void arenaRelease(void *, void *) {}

}  // namespace detail_gumbo_helpers

const GumboOutput *gumboParseInArena(ParseArena &arena, const QByteArray &utf8) {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &detail_gumbo_helpers::arenaAllocate;
  options.deallocator = &detail_gumbo_helpers::arenaRelease;
  options.userdata = &arena;
  options.max_errors = 0;
  // The tree refers to the input bytes, so `utf8` has to outlive it just as the arena does.
  return gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
}

bool gumboIsElement(const GumboNode *node) {
  // Template nodes store their data in `v.element` too, so they can be read like elements.
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

bool gumboIsTextLike(const GumboNode *node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA;
}

const GumboVector *gumboChildren(const GumboNode *node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (gumboIsElement(node)) return &node->v.element.children;
  return nullptr;
}

QString gumboTagName(const GumboNode *node) {
  if (!gumboIsElement(node)) return {};
  const GumboElement &element = node->v.element;
  if (element.tag != GUMBO_TAG_UNKNOWN) return QString::fromLatin1(gumbo_normalized_tagname(element.tag));
  GumboStringPiece original = element.original_tag;
  // Cuts the local copy down to the bare name: `<En-Media type="x">` becomes "En-Media", then
  // lower case.
  gumbo_tag_from_original_text(&original);
  return QString::fromUtf8(original.data, qsizetype(original.length)).toLower();
}

QString gumboText(const GumboNode *root) {
  QString out;
  std::vector<const GumboNode *> stack{root};
  while (!stack.empty()) {
    const GumboNode *node = stack.back();
    stack.pop_back();
    if (gumboIsTextLike(node)) {
      out += QString::fromUtf8(node->v.text.text);
      continue;
    }
    if (const GumboVector *children = gumboChildren(node))
      for (unsigned i = children->length; i-- > 0;) stack.push_back(static_cast<const GumboNode *>(children->data[i]));
  }
  return out;
}
