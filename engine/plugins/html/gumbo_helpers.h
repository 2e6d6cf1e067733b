#pragma once
// What every reader of a gumbo parse tree needs: the parse itself with all of its memory in one
// arena, the node kinds, tag names and the text beneath a node. Only readers that walk gumbo's
// tree include this (it brings gumbo.h along).
#include <QByteArray>
#include <QString>
#include <gumbo.h>

class ParseArena;

// Parses a whole HTML document; every allocation comes from `arena` and goes when it goes (the
// parser's own teardown walks the tree recursively, which deep input would overflow). Errors are
// not collected. The result lives as long as the arena.
const GumboOutput *gumboParseInArena(ParseArena &arena, const QByteArray &utf8);

bool gumboIsElement(const GumboNode *node);
// Text, white space and CDATA.
bool gumboIsTextLike(const GumboNode *node);
// The children of a document or an element; none for anything else.
const GumboVector *gumboChildren(const GumboNode *node);
// The lower-case tag name of an element, also of one the parser does not know ("en-media");
// empty for anything else.
QString gumboTagName(const GumboNode *node);
// Every text beneath the node (itself when it is a text) in document order, walked without
// recursion.
QString gumboText(const GumboNode *root);
