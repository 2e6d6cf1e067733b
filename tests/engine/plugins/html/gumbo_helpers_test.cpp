/*
 * Parses small HTML snippets into an arena and checks the tag name and collected text of the first
 * element in the body. Each case gets its own arena, which stays alive until its assertions have
 * read the nodes.
 */
#include <gtest/gtest.h>

#include "engine/plugins/html/gumbo_helpers.h"
#include "engine/plugins/parse_arena.h"

namespace gumbo_helpers_test {

// The first element of the body, as the readers find it.
const GumboNode *firstInBody(const GumboOutput *output) {
  const GumboVector *top = gumboChildren(output->root);
  for (unsigned i = 0; top && i < top->length; ++i) {
    const auto *node = static_cast<const GumboNode *>(top->data[i]);
    // The root's other children, such as the head, are passed over.
    if (gumboTagName(node) != QLatin1String("body")) continue;
    const GumboVector *body = gumboChildren(node);
    for (unsigned j = 0; body && j < body->length; ++j) {
      const auto *child = static_cast<const GumboNode *>(body->data[j]);
      // Text nodes ahead of the first element are skipped.
      if (gumboIsElement(child)) return child;
    }
  }
  return nullptr;
}

TEST(GumboHelpers, tagNamesAndTextsOfKnownAndUnknownElements) {
  struct Case {
    const char *html;
    const char *tag;
    const char *text;
  };
  // Expected tags are lower case even for elements HTML doesn't define. Text is gathered from all
  // descendants in document order, but stops at the element's end, so "after" is left out.
  const Case cases[] = {
      {"<P>one <b>two</b> three</P>", "p", "one two three"},
      {"<EN-Media Hash=\"x\">in</EN-Media>after", "en-media", "in"},
      {"<en-todo checked=\"true\"></en-todo>", "en-todo", ""},
      {"<div>a<div>b<span>c</span></div>d</div>", "div", "abcd"},
  };
  for (const Case &c : cases) {
    ParseArena arena;
    const GumboOutput *output = gumboParseInArena(arena, QByteArray(c.html));
    ASSERT_NE(output, nullptr) << c.html;
    const GumboNode *element = firstInBody(output);
    ASSERT_NE(element, nullptr) << c.html;
    EXPECT_EQ(gumboTagName(element), QString::fromUtf8(c.tag)) << c.html;
    EXPECT_EQ(gumboText(element), QString::fromUtf8(c.text)) << c.html;
  }
}

}  // namespace gumbo_helpers_test
