#include "engine/plugins/markdown/delta_markdown_encoder.h"

#include "engine/core/document/delta.h"

namespace detail_delta_markdown_encoder {

bool isTrue(const Attributes &attributes, const char *key) {
  auto it = attributes.find(key);
  return it != attributes.end() && it->is_boolean() && it->get<bool>();
}

const Json *present(const Attributes &attributes, const char *key) {
  auto it = attributes.find(key);
  if (it == attributes.end() || it->is_null()) return nullptr;
  return &*it;
}

QString textForm(const Json &value) {
  if (value.is_string()) return fromStd(value.get_ref<const std::string &>());
  return fromStd(value.dump());
}

}  // namespace detail_delta_markdown_encoder

QString DeltaMarkdownEncoder::convert(const Delta &delta) const {
  namespace d = detail_delta_markdown_encoder;
  QString out;
  for (const TextOperation &op : delta) {
    if (!op.isInsert()) continue;
    const Attributes &attributes = op.attributes();
    if (!attributes.is_object() || attributes.empty()) {
      out += op.text();
      continue;
    }
    const bool bold = d::isTrue(attributes, "bold");
    const bool italic = d::isTrue(attributes, "italic");
    const bool strike = d::isTrue(attributes, "strikethrough");
    const bool underline = d::isTrue(attributes, "underline");
    const bool code = d::isTrue(attributes, "code");
    const Json *href = d::present(attributes, "href");
    const Json *formula = d::present(attributes, "formula");
    const QLatin1String emphasis = bold && italic ? QLatin1String("***")
                                   : bold         ? QLatin1String("**")
                                   : italic       ? QLatin1String("_")
                                                  : QLatin1String("");
    out += emphasis;
    if (strike) out += QLatin1String("~~");
    if (underline) out += QLatin1String("<u>");
    if (code) out += QLatin1Char('`');
    if (href) out += QLatin1Char('[');
    if (formula) out += QLatin1Char('$');
    if (formula && formula->is_string() && !formula->get_ref<const std::string &>().empty())
      out += fromStd(formula->get_ref<const std::string &>());
    else
      out += op.text();
    if (formula) out += QLatin1Char('$');
    if (href) out += QLatin1String("](") + d::textForm(*href) + QLatin1Char(')');
    if (code) out += QLatin1Char('`');
    if (underline) out += QLatin1String("</u>");
    if (strike) out += QLatin1String("~~");
    out += emphasis;
  }
  return out;
}
