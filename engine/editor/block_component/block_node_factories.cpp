/*
 * Builds the data object of each standard block and hands it to Node::create together with the
 * type name and any children. Text blocks get a "delta" even when the caller gives none, except a
 * quote built from attributes, which keeps just what those hold. The order of assignment matters,
 * because later writes replace earlier ones.
 */
#include "engine/editor/block_component/block_node_factories.h"

#include <algorithm>

namespace {
// No delta becomes an empty array, so the key is still present in the data.
Json deltaJson(const std::optional<Delta> &delta) { return delta ? delta->toJson() : Json::array(); }
}  // namespace

NodePtr pageNode(const QList<NodePtr> &children) {
  return Node::create(QString::fromLatin1(PageBlockKeys::type), Json::object(), children);
}

// A given delta takes precedence and `text` is then ignored. With neither, the paragraph gets an
// empty delta.
NodePtr paragraphNode(const ParagraphNodeArgs &args) {
  Json data = Json::object();
  if (args.delta) {
    data[ParagraphBlockKeys::delta] = args.delta->toJson();
  } else {
    Delta delta;
    if (args.text) delta.insert(*args.text);
    data[ParagraphBlockKeys::delta] = delta.toJson();
  }
  // Attributes that are not an object, such as the default null, are skipped; otherwise a key
  // named like an existing one replaces it.
  if (args.attributes.is_object()) {
    for (auto it = args.attributes.begin(); it != args.attributes.end(); ++it) data[it.key()] = it.value();
  }
  // Written last, so it also overrides a direction that came in through the attributes.
  if (args.textDirection) data[ParagraphBlockKeys::textDirection] = toStd(*args.textDirection);
  return Node::create(QString::fromLatin1(ParagraphBlockKeys::type), std::move(data), args.children);
}

NodePtr paragraphNode(const QString &text) {
  ParagraphNodeArgs args;
  args.text = text;
  return paragraphNode(args);
}

NodePtr headingNode(int level, const std::optional<Delta> &delta) {
  Json data = Json::object();
  data[HeadingBlockKeys::delta] = deltaJson(delta);
  // A level of 0 is stored as 1, and 9 as 6.
  data[HeadingBlockKeys::level] = std::clamp(level, 1, 6);
  return Node::create(QString::fromLatin1(HeadingBlockKeys::type), std::move(data));
}

NodePtr quoteNode(const std::optional<Delta> &delta, Attributes attributes, const QList<NodePtr> &children) {
  Json data = Json::object();
  // The attributes are moved in whole, so a caller using them must include the delta itself.
  if (attributes.is_object()) data = std::move(attributes);
  else data[QuoteBlockKeys::delta] = deltaJson(delta);
  return Node::create(QString::fromLatin1(QuoteBlockKeys::type), std::move(data), children);
}

NodePtr todoListNode(bool checked, const std::optional<Delta> &delta, const QList<NodePtr> &children) {
  Json data = Json::object();
  data[TodoListBlockKeys::checked] = checked;
  data[TodoListBlockKeys::delta] = deltaJson(delta);
  return Node::create(QString::fromLatin1(TodoListBlockKeys::type), std::move(data), children);
}

NodePtr bulletedListNode(const std::optional<Delta> &delta, const QList<NodePtr> &children) {
  Json data = Json::object();
  data[BulletedListBlockKeys::delta] = deltaJson(delta);
  return Node::create(QString::fromLatin1(BulletedListBlockKeys::type), std::move(data), children);
}

NodePtr numberedListNode(std::optional<int> number, const std::optional<Delta> &delta,
                         const QList<NodePtr> &children) {
  Json data = Json::object();
  data[NumberedListBlockKeys::delta] = deltaJson(delta);
  // Null keeps "no number given" distinct from a real number such as 1.
  data[NumberedListBlockKeys::number] = number ? Json(*number) : Json(nullptr);
  return Node::create(QString::fromLatin1(NumberedListBlockKeys::type), std::move(data), children);
}

NodePtr dividerNode() { return Node::create(QString::fromLatin1(DividerBlockKeys::type)); }

NodePtr imageNode(const QString &url) {
  Json data = Json::object();
  data[ImageBlockKeys::url] = toStd(url);
  data[ImageBlockKeys::align] = "center";
  data[ImageBlockKeys::height] = nullptr;
  data[ImageBlockKeys::width] = nullptr;
  return Node::create(QString::fromLatin1(ImageBlockKeys::type), std::move(data));
}
