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

Delta DeltaMarkdownDecoder::convertRange(std::vector<MarkdownNode>::const_iterator begin,
                                         std::vector<MarkdownNode>::const_iterator end) {
  for (auto it = begin; it != end; ++it) visit(*it);
  return std::move(_delta);
}

void DeltaMarkdownDecoder::visit(const MarkdownNode &node) {
  using namespace detail_delta_markdown_decoder;
  if (node.isText()) {
    if (!node.textValue().isEmpty())
      _delta.insert(node.textValue(), _attributes.empty() ? Json(nullptr) : _attributes);
    return;
  }
  std::vector<std::string> set;
  if (const char *mark = markOf(node)) {
    _attributes[mark] = true;
    set.emplace_back(mark);
  } else if (node.is(QLatin1String("a")) || node.is(QLatin1String("formula"))) {
    const char *key = node.is(QLatin1String("a")) ? "href" : "formula";
    const QString *value = node.attribute(QLatin1String(key));
    _attributes[key] = value ? toStd(*value) : std::string();
    set.emplace_back(key);
  } else {
    // Any other element: its attributes that read as JSON become text attributes, which lets a
    // custom inline form carry any attribute into the text.
    for (const MarkdownNode::Attribute &attribute : node.attributes()) {
      const std::string key = toStd(attribute.first);
      set.push_back(key);
      Json value = Json::parse(toStd(attribute.second), nullptr, false);
      if (!value.is_discarded()) _attributes[key] = std::move(value);
    }
  }
  for (const MarkdownNode &child : node.children()) visit(child);
  for (const std::string &key : set) _attributes.erase(key);
}
