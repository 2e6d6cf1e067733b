/*
 * Decides when a toolbar's text items are shown, whether an inline format counts as on, and what
 * the tooltips say. Both visibility tests use the same block check against the white list: one on
 * the blocks the selection covers, the other on the single block at its start path. The format
 * test hands a per-delta predicate to NodesExtensions together with the nodes and the selection.
 * Tooltips join a localised name and, for text formats, a shortcut line picked at compile time.
 */
#include "engine/editor/toolbar/items/toolbar_item_utils.h"

#include "engine/core/document/delta.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/json.h"
#include "engine/l10n/tessel_editor_l10n.h"

namespace {

// The null check must come first, because the single-block test passes on whatever getNodeAtPath
// returns.
bool isTextBlockOfWhiteList(const NodePtr &node) {
  return node && node->delta() && toolbarItemWhiteList().contains(node->type());
}

}  // namespace

const QSet<QString> &toolbarItemWhiteList() {
  static const QSet<QString> types{QStringLiteral("paragraph"),  QStringLiteral("numbered_list"),
                                   QStringLiteral("bulleted_list"), QStringLiteral("quote"),
                                   QStringLiteral("todo_list"),  QStringLiteral("heading")};
  return types;
}

bool onlyShowInTextType(const EditorState &editorState) {
  const std::optional<Selection> &selection = editorState.selection();
  if (!selection) return false;
  const QList<NodePtr> nodes = editorState.getNodesInSelection(*selection);
  return std::all_of(nodes.begin(), nodes.end(), isTextBlockOfWhiteList);
}

bool onlyShowInSingleSelectionAndTextType(const EditorState &editorState) {
  const std::optional<Selection> &selection = editorState.selection();
  // Paths are compared, not offsets, so a caret and a range inside one block both pass; a range
  // from block [0] to [1] fails even when both are paragraphs.
  if (!selection || selection->start().path() != selection->end().path()) return false;
  return isTextBlockOfWhiteList(editorState.getNodeAtPath(selection->start().path()));
}

bool isFormatOnInSelection(const EditorState &editorState, const Selection &selection, const QString &key) {
  if (selection.isCollapsed()) return false;
  const std::string k = toStd(key);
  const auto test = [&k](const Delta &delta) {
    // Refused here, since the loop below would run zero times and report the format as on.
    if (delta.isEmpty()) return false;
    for (const TextOperation &op : delta) {
      if (!op.isInsert()) continue;
      const Attributes &attributes = op.attributes();
      if (!attributes.is_object()) return false;
      const auto it = attributes.find(k);
      // The first insert without the format decides: with "ab" bold and "c" plain, the second run
      // has no such key and the result is false. A string "true" or the number 1 does not count as
      // on.
      if (it == attributes.end() || !it->is_boolean() || !it->get<bool>()) return false;
    }
    return true;
  };
  const QList<NodePtr> nodes = editorState.getNodesInSelection(selection);
  if (nodes.size() == 1 && !nodes.first()->delta()) return false;
  return NodesExtensions::allSatisfyInSelection(nodes, selection, test);
}

QString shortcutTooltips(const QString &macOS, const QString &windows, const QString &linux) {
#if defined(Q_OS_MACOS)
  // The text brings its own line break, so callers append it directly to the name.
  Q_UNUSED(windows) Q_UNUSED(linux) return QLatin1Char('\n') + macOS;
#elif defined(Q_OS_WIN)
  Q_UNUSED(macOS) Q_UNUSED(linux) return QLatin1Char('\n') + windows;
#elif defined(Q_OS_LINUX)
  Q_UNUSED(macOS) Q_UNUSED(windows) return QLatin1Char('\n') + linux;
#else
  Q_UNUSED(macOS) Q_UNUSED(windows) Q_UNUSED(linux) return QString();
#endif
}

QString getTooltipText(const QString &name) {
  const TesselEditorL10n &l10n = TesselEditorL10n::current();
  const auto withShortcut = [](const QString &text, const char *mac, const char *other) -> QString {
    // The command sign takes several bytes in the literal, so it has to be read as UTF-8. Windows
    // and Linux share one text.
    return text + shortcutTooltips(QString::fromUtf8(mac), QString::fromUtf8(other), QString::fromUtf8(other));
  };
  if (name == QLatin1String("underline")) return withShortcut(l10n.underline(), "\u2318 + U", "CTRL + U");
  if (name == QLatin1String("bold")) return withShortcut(l10n.bold(), "\u2318 + B", "CTRL + B");
  if (name == QLatin1String("italic")) return withShortcut(l10n.italic(), "\u2318 + I", "CTRL + I");
  if (name == QLatin1String("strikethrough"))
    return withShortcut(l10n.strikethrough(), "\u2318 + SHIFT + S", "CTRL + SHIFT + S");
  if (name == QLatin1String("code")) return withShortcut(l10n.embedCode(), "\u2318 + E", "CTRL + E");
  if (name == QLatin1String("align_left")) return l10n.textAlignLeft();
  if (name == QLatin1String("align_center")) return l10n.textAlignCenter();
  if (name == QLatin1String("align_right")) return l10n.textAlignRight();
  if (name == QLatin1String("text_direction_auto")) return l10n.auto_();
  if (name == QLatin1String("text_direction_ltr")) return l10n.ltr();
  if (name == QLatin1String("text_direction_rtl")) return l10n.rtl();
  return QString();
}

QString levelToTooltips(int level) {
  const TesselEditorL10n &l10n = TesselEditorL10n::current();
  switch (level) {
    case 1: return l10n.heading1();
    case 2: return l10n.heading2();
    case 3: return l10n.heading3();
    default: return QString();
  }
}
