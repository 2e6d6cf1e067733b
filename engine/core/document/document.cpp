#include "engine/core/document/document.h"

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
  return Document(Node::fromJson(std::move(const_cast<Json &>(documentMap(json)))));
}

Document Document::fromJsonText(const std::string &text) {
  Document document(readDocumentText(text));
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
  if (path.isEmpty() || nodes.isEmpty()) return false;
  if (NodePtr target = nodeAtPath(path)) {
    for (const NodePtr &node : nodes) target->insertBefore(node);
    return true;
  }
  NodePtr parent = nodeAtPath(path.parent());
  if (!parent) return false;
  for (qsizetype i = 0; i < nodes.size(); ++i) parent->insert(nodes.at(i), path.last() + i);
  return true;
}

void Document::dispose() {
  NodeIterator it(_root);
  while (it.moveNext()) it.current()->clearListeners();
}
