#include "engine/core/document/node_json_reader.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/core/document/type_error.h"

namespace {

// Deeper nesting than any editor produces; crafted input beyond it is refused before the
// reader's recursion could exhaust the stack.
constexpr int kMaxNodeDepth = 1000;

// Both readers refuse with these, so a note fails alike from text and from a tree.
constexpr const char *kTooDeep = "document nesting is too deep";
constexpr const char *kNullInNode = "node map holds a null value";
constexpr const char *kTypeNotText = "node type is not a text";
constexpr const char *kDataNotMap = "node data is not a map";
constexpr const char *kChildrenNotList = "node children are not a list";
constexpr const char *kChildNotMap = "node child is not a map";

}  // namespace

// Reads node maps with the checks of the stored format; nothing is attached to anything until
// the whole subtree has been read, so a failure leaves no partial tree behind.
class NodeJsonReader {
 public:
  template <typename J>
  static NodePtr read(J &&json, int depth) {
    if (depth > kMaxNodeDepth) throw TypeError(kTooDeep);
    if (!json.is_object()) throw TypeError("node is not a map");
    const Json *type = nullptr;
    const Json *data = nullptr;
    const Json *children = nullptr;
    for (auto it = json.begin(); it != json.end(); ++it) {
      if (it->is_null()) throw TypeError(kNullInNode);
      const std::string &key = it.key();
      if (key == "type") type = &*it;
      else if (key == "data") data = &*it;
      else if (key == "children") children = &*it;
    }
    if (!type || !type->is_string()) throw TypeError(kTypeNotText);
    if (data && !data->is_object()) throw TypeError(kDataNotMap);
    if (children) {
      if (!children->is_array()) throw TypeError(kChildrenNotList);
      for (const Json &child : *children)
        if (!child.is_object()) throw TypeError(kChildNotMap);
    }

    QList<NodePtr> nodes;
    if (children) {
      nodes.reserve(qsizetype(children->size()));
      for (auto &child : const_cast<Json &>(*children)) {
        if constexpr (std::is_rvalue_reference_v<J &&>) nodes.append(read(std::move(child), depth + 1));
        else nodes.append(read(std::as_const(child), depth + 1));
      }
    }
    Attributes attributes = Json::object();
    if (data) {
      if constexpr (std::is_rvalue_reference_v<J &&>) attributes = std::move(const_cast<Json &>(*data));
      else attributes = *data;
    }
    return assemble(type->get_ref<const std::string &>(), std::move(attributes), std::move(nodes));
  }

  // A node of children that are attached nowhere yet.
  static NodePtr assemble(const std::string &type, Attributes attributes, QList<NodePtr> children) {
    auto node = std::make_shared<Node>(internType(type), std::move(attributes));
    node->_children = std::move(children);
    for (qsizetype i = 0; i < node->_children.size(); ++i) {
      node->_children[i]->_parent = node.get();
      node->_children[i]->_indexHint = int(i);
    }
    node->_hintsExactBelow = int(node->_children.size());
    return node;
  }

 private:
  // Block types repeat thousands of times in a note; share one string per type.
  static QString internType(const std::string &type) {
    thread_local std::vector<std::pair<std::string, QString>> cache;
    for (const auto &entry : cache)
      if (entry.first == type) return entry.second;
    QString text = fromStd(type);
    if (cache.size() < 64) cache.emplace_back(type, text);
    return text;
  }
};

NodePtr Node::fromJson(const Json &json) { return NodeJsonReader::read(json, 0); }

NodePtr Node::fromJson(Json &&json) { return NodeJsonReader::read(std::move(json), 0); }

namespace {

// A node read, or why it was refused.
struct NodeReadResult {
  NodePtr node;
  std::string error;
};

// Follows the parser's events through {"document": node}: node maps become nodes as soon as they
// close, and only the data maps are built as JSON. The checks and their order are those of the
// tree reader above: a key given twice counts with its last value, as in a tree, and a failure
// is kept with its node until the parse has ended, so that a parse error still wins.
class DocumentTextReader : public JsonSax {
 public:
  NodePtr result() {
    if (!_rootIsMap) throw TypeError("document is not a map");
    if (_document != Kind::Fitting) throw TypeError("\"document\" is not a map");
    if (!_documentRead.error.empty()) throw TypeError(_documentRead.error);
    return std::move(_documentRead.node);
  }

  bool null() override { return value(Kind::Null, [] { return Json(); }); }
  bool boolean(bool v) override { return value(Kind::Other, [v] { return Json(v); }); }
  bool number_integer(number_integer_t v) override { return value(Kind::Other, [v] { return Json(v); }); }
  bool number_unsigned(number_unsigned_t v) override { return value(Kind::Other, [v] { return Json(v); }); }
  bool number_float(number_float_t v, const string_t &) override { return value(Kind::Other, [v] { return Json(v); }); }
  bool binary(binary_t &v) override { return value(Kind::Other, [&v] { return Json(Json::binary(v)); }); }
  bool string(string_t &v) override {
    if (!inSubtree() && !_frames.empty() && !_frames.back().inChildren && _frames.back().slot == Slot::Type) {
      NodeFrame &frame = _frames.back();
      frame.type = Kind::Fitting;
      frame.typeText = v;
      return true;
    }
    return value(Kind::Other, [&v] { return Json(v); });
  }

  bool key(string_t &k) override {
    if (_skipDepth > 0) return true;
    if (!_building.empty()) {
      _slot = &(*_building.back())[k];
      return true;
    }
    if (_frames.empty()) {
      _rootSlotIsDocument = k == "document";
      return true;
    }
    NodeFrame &frame = _frames.back();
    if (k == "type") frame.slot = Slot::Type;
    else if (k == "data") frame.slot = Slot::Data;
    else if (k == "children") frame.slot = Slot::Children;
    else {
      frame.slot = Slot::Other;
      auto it = std::find_if(frame.others.begin(), frame.others.end(), [&k](const auto &other) { return other.first == k; });
      frame.otherIndex = std::size_t(it - frame.others.begin());
      if (it == frame.others.end()) frame.others.emplace_back(k, false);
    }
    return true;
  }

  bool start_object(std::size_t) override {
    if (inSubtree()) return enterSubtree(Json::value_t::object);
    if (_frames.empty()) {
      if (!_inRoot) {
        _inRoot = _rootIsMap = true;
        return true;
      }
      if (!_rootSlotIsDocument) return skip();
      _frames.emplace_back().depth = 0;
      return true;
    }
    NodeFrame &frame = _frames.back();
    if (frame.inChildren) {
      if (frame.depth + 1 > kMaxNodeDepth) {
        if (frame.childError.empty()) frame.childError = kTooDeep;
        return skip();
      }
      const int depth = frame.depth + 1;
      _frames.emplace_back().depth = depth;
      return true;
    }
    switch (frame.slot) {
      case Slot::Data:
        frame.data = Kind::Fitting;
        frame.dataMap = Json::object();
        _building.push_back(&frame.dataMap);
        return true;
      case Slot::Type: frame.type = Kind::Other; break;
      case Slot::Children: frame.children = Kind::Other; break;
      case Slot::Other: frame.others[frame.otherIndex].second = false; break;
    }
    return skip();
  }

  bool end_object() override {
    if (inSubtree()) return leaveSubtree();
    if (_frames.empty()) return true;  // the outer map
    NodeReadResult read = finish(_frames.back());
    _frames.pop_back();
    if (_frames.empty()) {
      _document = Kind::Fitting;
      _documentRead = std::move(read);
      return true;
    }
    NodeFrame &parent = _frames.back();
    if (!read.error.empty()) {
      if (parent.childError.empty()) parent.childError = std::move(read.error);
    } else {
      parent.nodes.append(std::move(read.node));
    }
    return true;
  }

  bool start_array(std::size_t) override {
    if (inSubtree()) return enterSubtree(Json::value_t::array);
    if (!_frames.empty() && !_frames.back().inChildren && _frames.back().slot == Slot::Children) {
      NodeFrame &frame = _frames.back();
      frame.children = Kind::Fitting;
      frame.inChildren = true;
      frame.nodes.clear();
      frame.childNotMap = false;
      frame.childError.clear();
      return true;
    }
    value(Kind::Other, [] { return Json(); });
    return skip();
  }

  bool end_array() override {
    if (inSubtree()) return leaveSubtree();
    _frames.back().inChildren = false;  // only a children list is open outside a subtree
    return true;
  }

  bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error) override {
    throw TypeError(error.what());
  }

 private:
  // Whether a value is of the JSON type its place asks for.
  enum class Kind : unsigned char { Missing, Null, Fitting, Other };
  enum class Slot : unsigned char { Type, Data, Children, Other };

  // One node map being read.
  struct NodeFrame {
    int depth = 0;
    Slot slot = Slot::Other;
    bool inChildren = false;
    Kind type = Kind::Missing, data = Kind::Missing, children = Kind::Missing;
    std::string typeText;
    Json dataMap;
    QList<NodePtr> nodes;
    bool childNotMap = false;
    std::string childError;  // the first child's failure
    std::vector<std::pair<std::string, bool>> others;  // every other key: whether its value is null
    std::size_t otherIndex = 0;
  };

  bool inSubtree() const { return _skipDepth > 0 || !_building.empty(); }

  // Passes over a map or list whose content does not matter.
  bool skip() {
    _skipDepth = 1;
    return true;
  }

  bool enterSubtree(Json::value_t type) {
    if (_skipDepth > 0) ++_skipDepth;
    else _building.push_back(&place(Json(type)));
    return true;
  }

  bool leaveSubtree() {
    if (_skipDepth > 0) --_skipDepth;
    else _building.pop_back();
    return true;
  }

  // The new value's place in the data map being built, as the library's own tree builder does it.
  Json &place(Json &&v) {
    Json &container = *_building.back();
    if (container.is_array()) {
      container.emplace_back(std::move(v));
      return container.back();
    }
    *_slot = std::move(v);
    return *_slot;
  }

  // A value that is not a map or list, or a map or list that is skipped after this.
  template <typename Make>
  bool value(Kind kind, Make &&make) {
    if (_skipDepth > 0) return true;
    if (!_building.empty()) {
      place(make());
      return true;
    }
    if (_frames.empty()) {
      if (_inRoot && _rootSlotIsDocument) {
        _document = kind;
        _documentRead = {};
      }
      return true;
    }
    NodeFrame &frame = _frames.back();
    if (frame.inChildren) {
      frame.childNotMap = true;
      return true;
    }
    switch (frame.slot) {
      case Slot::Type: frame.type = kind; break;
      case Slot::Data: frame.data = kind; break;
      case Slot::Children: frame.children = kind; break;
      case Slot::Other: frame.others[frame.otherIndex].second = kind == Kind::Null; break;
    }
    return true;
  }

  static NodeReadResult finish(NodeFrame &frame) {
    const bool nullValue = frame.type == Kind::Null || frame.data == Kind::Null || frame.children == Kind::Null ||
                           std::any_of(frame.others.begin(), frame.others.end(), [](const auto &other) { return other.second; });
    if (nullValue) return {nullptr, kNullInNode};
    if (frame.type != Kind::Fitting) return {nullptr, kTypeNotText};
    if (frame.data == Kind::Other) return {nullptr, kDataNotMap};
    if (frame.children == Kind::Other) return {nullptr, kChildrenNotList};
    if (frame.childNotMap) return {nullptr, kChildNotMap};
    if (!frame.childError.empty()) return {nullptr, std::move(frame.childError)};
    Attributes attributes = frame.data == Kind::Fitting ? std::move(frame.dataMap) : Json::object();
    return {NodeJsonReader::assemble(frame.typeText, std::move(attributes), std::move(frame.nodes)), {}};
  }

  bool _inRoot = false;
  bool _rootIsMap = false;
  bool _rootSlotIsDocument = false;
  Kind _document = Kind::Missing;
  NodeReadResult _documentRead;
  std::vector<NodeFrame> _frames;
  std::vector<Json *> _building;  // the open maps and lists of a data map
  Json *_slot = nullptr;          // where the next value of the innermost open map goes
  int _skipDepth = 0;
};

}  // namespace

NodePtr readDocumentText(std::string_view text) {
  DocumentTextReader reader;
  parseJsonSax(text, reader);
  return reader.result();
}
