/*
 * Creates, reads, writes and edits the block tree of a note. Reading goes from text or JSON to a
 * root node, either in one go or in runs of top-level blocks read in parallel and joined under a
 * new root; when the parallel way fails, the plain reading decides the result. Writing goes
 * through the live tree or a snapshot. Edits find their place by path and leave linking to the
 * nodes.
 */
#include "engine/core/document/document.h"

#include <QtConcurrent/QtConcurrentMap>
#include <optional>
#include <vector>

#include "engine/infra/json_list_cut.h"
#include "engine/infra/json_nesting.h"

#include "engine/core/document/node_iterator.h"
#include "engine/core/document/node_json_reader.h"
#include "engine/core/document/type_error.h"
#include "engine/editor/block_component/block_node_factories.h"

Document Document::blank(bool withInitialText) {
  QList<NodePtr> children;
  if (withInitialText) children.append(paragraphNode());
  return Document(pageNode(children));
}

namespace {
template <typename J>
const Json &documentMap(J &json) {
  if (!json.is_object()) throw TypeError("document is not a map");
  auto it = json.find("document");
  if (it == json.end() || !it->is_object()) throw TypeError("\"document\" is not a map");
  return *it;
}
}  // namespace

Document Document::fromJson(const Json &json) { return Document(Node::fromJson(documentMap(json))); }

Document Document::fromJson(Json &&json) {
  // The caller gave up json, which is not const itself, so casting away the const that documentMap
  // added is allowed and the node map can be passed on as an rvalue.
  return Document(Node::fromJson(std::move(const_cast<Json &>(documentMap(json)))));
}

Document Document::fromJsonText(const std::string &text) {
  Document document(readDocumentText(text));
  document._textSize = text.size();
  return document;
}

Document Document::fromJsonTextInPieces(const std::string &text, int pieces) {
  // A run sits a few levels higher alone than in the whole text: the whole text's nesting decides.
  if (pieces < 2 || jsonNestsDeeperThan(text, maxReadJsonNesting)) return fromJsonText(text);
  static constexpr std::string_view blocksPath[] = {"document", "children"};
  const std::optional<JsonListCut> cut = cutJsonList(text, blocksPath, pieces);
  if (!cut || cut->pieces.size() < 2) return fromJsonText(text);
  // Each run is read as a page of its own; whatever any reading refuses, the whole text's
  // reading decides, so a failure is the one fromJsonText reports.
  const std::vector<std::optional<QList<NodePtr>>> runs =
      QtConcurrent::blockingMapped<std::vector<std::optional<QList<NodePtr>>>>(
          cut->pieces, [](std::string_view piece) -> std::optional<QList<NodePtr>> {
            std::string page = R"({"document":{"type":"page","children":[)";
            // The 3 extra bytes are for the closing "]}}".
            page.reserve(page.size() + piece.size() + 3);
            page.append(piece);
            page.append("]}}");
            try {
              // The run's page lets go of its blocks when it goes, so they can be adopted whole.
              NodePtr root = readDocumentText(page);
              return root->children();
            } catch (const std::exception &) {
              // A failed run is reported as an empty value, which the joining loop below answers
              // by reading the whole text.
              return std::nullopt;
            }
          });
  // Keeps the text around the list and leaves the list empty: "children":[A,B] becomes
  // "children":[], so the root's own type and attributes are read without its blocks.
  std::string outer(text.substr(0, cut->open + 1));
  outer.append(text, cut->close);
  NodePtr root;
  try {
    root = readDocumentText(outer);
  } catch (const std::exception &) {
    return fromJsonText(text);
  }
  QList<NodePtr> blocks;
  for (const auto &run : runs) {
    if (!run) return fromJsonText(text);
    blocks.append(*run);
  }
  Document document(Node::create(root->type(), root->attributes(), blocks));
  document._textSize = text.size();
  return document;
}

Json Document::toJson() const {
  Json json = Json::object();
  json["document"] = _root->toJson();
  return json;
}

Json Document::toJson(const NodeSnapshot &root) {
  Json json = Json::object();
  json["document"] = root.toJson();
  return json;
}

std::string Document::toJsonText() const {
  std::string out;
  // A note read from 8,000 bytes reserves 8,000 + 1,000 + 64; one not read from text reserves just
  // 64.
  out.reserve(_textSize + _textSize / 8 + 64);
  out += "{\"document\":";
  _root->writeJsonText(out);
  out += '}';
  return out;
}

std::string Document::toJsonText(const NodeSnapshot &root) {
  std::string out = "{\"document\":";
  root.writeJsonText(out);
  out += '}';
  return out;
}

bool Document::insert(const Path &path, const QList<NodePtr> &nodes) {
  // The root has no siblings, so an empty path is refused.
  if (path.isEmpty() || nodes.isEmpty()) return false;
  if (NodePtr target = nodeAtPath(path)) {
    // The target shifts right with each insert, which keeps the order: a, b put at the place of y
    // in x, y gives x, a, b, y.
    for (const NodePtr &node : nodes) target->insertBefore(node);
    return true;
  }
  NodePtr parent = nodeAtPath(path.parent());
  if (!parent) return false;
  // An index past the end appends, so nodes meant for place 5 under a parent with 2 children start
  // at place 2.
  if (path.last() >= parent->childCount()) {
    parent->appendChildren(nodes);
    return true;
  }
  for (qsizetype i = 0; i < nodes.size(); ++i) parent->insert(nodes.at(i), path.last() + i);
  return true;
}

void Document::dispose() {
  // The root is null after the document has been moved from.
  if (_root) _root->clearListenersInTree();
}
