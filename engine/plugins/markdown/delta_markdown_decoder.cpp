#include "engine/plugins/markdown/delta_markdown_decoder.h"

namespace detail_delta_markdown_decoder {

const char *markOf(const MarkdownNode &element) {
  const QString &tag = element.tag();
  if (tag == QLatin1String("strong")) return "bold";
  if (tag == QLatin1String("em")) return "italic";
  if (tag == QLatin1String("code")) return "code";
  if (tag == QLatin1String("del")) return "strikethrough";
  if (tag == QLatin1String("u")) return "underline";
  return nullptr;
}

}  // namespace detail_delta_markdown_decoder

Delta DeltaMarkdownDecoder::convertNodes(const std::vector<MarkdownNode> *nodes) {
  if (!nodes) return Delta();
  return convertRange(nodes->begin(), nodes->end());
}

Delta DeltaMarkdownDecoder::convertRange(Iterator begin, Iterator end) { return Delta::fromJson(convertRangeToJson(begin, end)); }

Json DeltaMarkdownDecoder::convertRangeToJson(Iterator begin, Iterator end) {
  for (auto it = begin; it != end; ++it) visit(*it);
  return std::move(_ops);
}

void DeltaMarkdownDecoder::visit(const MarkdownNode &node) {
  using namespace detail_delta_markdown_decoder;
  if (node.isText()) {
    if (node.utf8().empty()) return;
    if (!_ops.empty()) {
      Json &last = _ops.back();
      auto lastAttributes = last.find("attributes");
      const bool same = lastAttributes == last.end() ? _attributes.empty() : mapEquals(*lastAttributes, _attributes);
      if (same) {
        last["insert"].get_ref<std::string &>() += node.utf8();
        return;
      }
    }
    Json op = Json::object();
    op["insert"] = node.utf8();
    if (!_attributes.empty()) op["attributes"] = _attributes;
    _ops.push_back(std::move(op));
    return;
  }
  // The marks and links, which make up nearly every element, set one key; only other elements
  // need the general list of keys.
  const char *single = markOf(node);
  if (single) {
    _attributes[single] = true;
  } else if (node.is(QLatin1String("a")) || node.is(QLatin1String("formula"))) {
    single = node.is(QLatin1String("a")) ? "href" : "formula";
    const QString *value = node.attribute(QLatin1String(single));
    _attributes[single] = value ? toStd(*value) : std::string();
  }
  if (single) {
    for (const MarkdownNode &child : node.children()) visit(child);
    _attributes.erase(single);
    return;
  }
  // Any other element: its attributes that read as JSON become text attributes, which lets a
  // custom inline form carry any attribute into the text.
  std::vector<std::string> keys;
  for (const MarkdownNode::Attribute &attribute : node.attributes()) {
    keys.push_back(toStd(attribute.first));
    Json value = Json::parse(toStd(attribute.second), nullptr, false);
    if (!value.is_discarded()) _attributes[keys.back()] = std::move(value);
  }
  for (const MarkdownNode &child : node.children()) visit(child);
  for (const std::string &key : keys) _attributes.erase(key);
}
