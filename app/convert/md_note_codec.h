#pragma once
// The Markdown note format: the text of a note kept as Markdown (the notes of agent workspaces),
// read into a document for the editor and written back after each change. Pure functions over
// JSON maps and texts: they never change their argument, skip entries of the wrong shape and
// drop what Markdown cannot hold.
#include <QList>
#include <QString>
#include <optional>

#include "engine/infra/json.h"

// One kind of content that a rich note would lose as a Markdown note, in Dutch as shown to the
// user ("kader (2×) → citaat").
struct MdLoss {
  QString description;
  bool operator==(const MdLoss &) const = default;
};

struct SubsetAnalysis {
  QList<MdLoss> losses;
  bool isClean() const { return losses.isEmpty(); }
};

struct FrontmatterSplit {
  // Simple "key: value" lines; a value is a text or, for "[a, b]", a list of texts.
  std::optional<Json> frontmatter;
  QString body;
};

class MdNoteCodec {
 public:
  // Markdown note text to document JSON {"document": root}; always yields a document.
  static Json decode(const QString &text);
  // Document JSON ({"document": root} or the root itself) to Markdown note text ending in one
  // line feed.
  static QString encode(const Json &documentJson);
  static FrontmatterSplit splitFrontmatter(const QString &text);
  // The document reduced to the block types the format holds; a new map {"document": root}.
  static Json toSubset(const Json &documentJson);
  // What `encode` would lose, one entry per kind in the order first met.
  static SubsetAnalysis analyze(const Json &content);
};

// Markdown from elsewhere (an imported file) as document JSON {"document": root}: read with the
// note format's block readers for code and math fences, quotes of several paragraphs and tables of
// a header row, but without front matter, column markers or attachment targets, which only the
// note format writes.
Json markdownFileToDocument(const QString &markdown);

// The block types the Markdown note format holds as they are.
bool isMdSupportedBlockType(const QString &type);
