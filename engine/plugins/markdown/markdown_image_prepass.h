#pragma once
// The image pre-pass of the Markdown decoder: an image that follows other characters on its line,
// or that starts a line right below a non-empty line, is moved into a paragraph of its own by
// putting a blank line before it, so that the block parsers see it as an image block.
//
// Images inside fenced code, inside code spans and inside the brackets of a link are left where
// they are: moving them would change the code or break the link.
#include <QString>

QString formatMarkdownImages(const QString &text);
