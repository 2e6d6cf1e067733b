/*
 * Walks inline Markdown nodes depth first and writes their text as JSON insert operations. `visit`
 * sets an element's marks in `_attributes` on the way in and erases them on the way out, so a text
 * node takes whatever is set when it is reached. `convertNodes` only wraps the JSON result in a
 * `Delta`.
 */
#include "engine/plugins/markdown/delta_markdown_decoder.h"

#include <string>
#include <vector>

namespace detail_delta_markdown_decoder {

const char *markOf(const MarkdownNode &element) {
  if (element.is(QLatin1String("strong"))) return "bold";
  if (element.is(QLatin1String("em"))) return "italic";
  if (element.is(QLatin1String("code"))) return "code";
  if (element.is(QLatin1String("del"))) return "strikethrough";
  if (element.is(QLatin1String("u"))) return "underline";
  return nullptr;
}

}  // namespace detail_delta_markdown_decoder

Delta DeltaMarkdownDecoder::convertNodes(MarkdownNodes nodes) { return Delta::fromJson(convertNodesToJson(nodes)); }

Json DeltaMarkdownDecoder::convertNodesToJson(MarkdownNodes nodes) {
  // One insert per node is the usual shape of a block's text.
  _ops.get_ref<Json::array_t &>().reserve(nodes.size());
  for (const MarkdownNode &node : nodes) visit(node);
  // Moves the collected operations out, which is why an instance serves one conversion.
  return std::move(_ops);
}

void DeltaMarkdownDecoder::visit(const MarkdownNode &node) {
  using namespace detail_delta_markdown_decoder;
  if (node.isText()) {
    const std::string_view text = node.utf8();
    if (text.empty()) return;
    if (!_ops.empty()) {
      Json &last = _ops.back();
      // False means not known, not different: after an element without text the marks may be back
      // to those of the last insert, and comparing the maps lets the next text still join it.
      bool same = _lastHasCurrentMarks;
      if (!same) {
        auto lastAttributes = last.find("attributes");
        same = lastAttributes == last.end() ? _attributes.empty() : mapEquals(*lastAttributes, _attributes);
      }
      if (same) {
        last["insert"].get_ref<std::string &>() += text;
        _lastHasCurrentMarks = true;
        return;
      }
    }
    Json op = Json::object();
    Json::object_t &fields = op.get_ref<Json::object_t &>();
    fields.reserve(_attributes.empty() ? 1 : 2);
    fields.emplace_back("insert", Json(std::string(text)));
    if (!_attributes.empty()) fields.emplace_back("attributes", _attributes);
    _ops.push_back(std::move(op));
    _lastHasCurrentMarks = true;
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
    // The last insert was written under other marks, so the flag must fall on entry and again
    // after the erase.
    _lastHasCurrentMarks = false;
    for (const MarkdownNode &child : node.children()) visit(child);
    _attributes.erase(single);
    _lastHasCurrentMarks = false;
    return;
  }
  // Any other element: its attributes that read as JSON become text attributes, which lets a
  // custom inline form carry any attribute into the text.
  if (node.attributes().empty()) {
    // No mark changes here, so the flag stays valid and text merges across the element's borders.
    for (const MarkdownNode &child : node.children()) visit(child);
    return;
  }
  std::vector<std::string> keys;
  for (const MarkdownNode::Attribute &attribute : node.attributes()) {
    keys.push_back(toStd(attribute.first));
    // A value of 12 or true is taken; a bare word such as red is not JSON and is skipped.
    Json value = parseJson(toStd(attribute.second), false);
    if (!value.is_discarded()) _attributes[keys.back()] = std::move(value);
  }
  _lastHasCurrentMarks = false;
  for (const MarkdownNode &child : node.children()) visit(child);
  // If no value could be read, `_attributes` may still be null, and erasing a key from a JSON null
  // throws.
  if (_attributes.is_object())
    for (const std::string &key : keys) _attributes.erase(key);
  _lastHasCurrentMarks = false;
}
