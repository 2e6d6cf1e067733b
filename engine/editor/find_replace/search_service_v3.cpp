/*
 * Turns the search text into a pattern, gathers the matches of the whole tree into one flat list
 * in document order, and shows the current one by moving the editor's selection onto it. The list,
 * the pattern and the selected index are shared state: scan refills the list, setSelectedIndex
 * fits the index to it, and highlightCurrent selects that entry. Matches store paths and offsets
 * rather than nodes, so an edit can make them stale; both replace methods therefore ask
 * stillMatches first.
 */
#include "engine/editor/find_replace/search_service_v3.h"

#include <functional>

#include "engine/core/transform/transaction.h"
#include "engine/editor/editor_component/service/scroll/tessel_scroll_service.h"
#include "engine/editor_state/editor_state.h"

namespace {

// Searches each node's text on its own, so a match never spans two blocks. A node comes before its
// children, which gives the list the document order that stepping and replacing rely on.
void collect(const NodePtr &node, const QRegularExpression &pattern, QList<MatchWrapper> &out) {
  if (const std::optional<Delta> delta = node->delta()) {
    const Path path = node->path();
    for (auto it = pattern.globalMatch(delta->toPlainText()); it.hasNext();) {
      const QRegularExpressionMatch match = it.next();
      // Empty matches are dropped because they would select nothing.
      if (match.capturedLength() > 0) out.append(MatchWrapper(match, path));
    }
  }
  for (const NodePtr &child : node->children()) collect(child, pattern, out);
}

}  // namespace

SearchServiceV3::SearchServiceV3(EditorState &editorState, QObject *parent)
    : QObject(parent), _editorState(editorState) {}

void SearchServiceV3::setSelectedIndex(int index) {
  // Keeps the index inside the list, or at -1 when the list is empty. With three matches, an index
  // of 5 becomes 2. The signal goes out even if the value is unchanged.
  _selectedIndex = _matches.isEmpty() ? -1 : std::clamp(index, 0, int(_matches.size()) - 1);
  Q_EMIT selectedIndexChanged(_selectedIndex);
}

QString SearchServiceV3::findAndHighlight(const QString &searchText) {
  // Escaping makes special characters literal: "a.b" finds only "a.b", not "axb".
  const QRegularExpression pattern(QRegularExpression::escape(searchText),
                                   QRegularExpression::CaseInsensitiveOption);
  if (!pattern.isValid()) {
    _matches.clear();
    return QStringLiteral("Regex");
  }
  // Every new search first clears the highlight of the previous one.
  scan(_currentPattern, true);
  _matches.clear();
  _currentPattern = pattern;
  _hasPattern = !searchText.isEmpty();
  if (searchText.isEmpty()) return QStringLiteral("Empty");
  scan(_currentPattern, false);
  return {};
}

void SearchServiceV3::collectMatches(const QRegularExpression &pattern) {
  _matches.clear();
  // An empty pattern would match at every position. The guard also covers the first search, when
  // the pattern being cleared is still the default one.
  if (!pattern.pattern().isEmpty()) {
    for (const NodePtr &child : _editorState.document().root()->children()) collect(child, pattern, _matches);
  }
  Q_EMIT matchesChanged();
}

void SearchServiceV3::rescan() {
  if (!_hasPattern) return;
  collectMatches(_currentPattern);
  setSelectedIndex(_selectedIndex < 0 ? 0 : _selectedIndex);
}

// Either clears the editor's selection or selects the current match. Clearing still refills the
// list, which is why findAndHighlight empties it afterwards.
void SearchServiceV3::scan(const QRegularExpression &pattern, bool clearing) {
  collectMatches(pattern);
  if (_matches.isEmpty() || clearing) {
    _editorState.updateSelectionWithReason(std::nullopt, SelectionUpdateReason::searchHighlight,
                                           Json{{EditorState::selectionExtraInfoDoNotAttachTextService, true}});
    return;
  }
  // The index survives from the previous search and is only clamped: index 4 with two new matches
  // becomes 1.
  setSelectedIndex(_selectedIndex);
  highlightCurrent();
}

void SearchServiceV3::highlightCurrent() {
  if (_selectedIndex < 0 || _selectedIndex >= _matches.size()) return;
  const MatchWrapper &match = _matches[_selectedIndex];
  // The occurrence's top-level block comes to the top of the view first, however far away it was;
  // the view then follows the selection onto the occurrence itself.
  if (TesselScrollService *scroll = _editorState.scrollService(); scroll && !match.path().isEmpty())
    scroll->jumpTo(match.path().first());
  Json extra = Json::object();
  extra[EditorState::selectionExtraInfoDisableToolbar] = true;
  extra[EditorState::selectionExtraInfoDoNotAttachTextService] = true;
  _editorState.updateSelectionWithReason(match.selection(), SelectionUpdateReason::searchHighlight, extra);
}

void SearchServiceV3::navigateToMatch(bool backward) {
  const int n = int(_matches.size());
  if (n == 0) return;
  const int i = _selectedIndex;
  // Wraps at both ends. With three matches, forward from 2 gives 0 and backward from 0 gives 2.
  setSelectedIndex(backward ? (i > 0 ? i - 1 : n - 1) : (i < n - 1 ? i + 1 : 0));
  highlightCurrent();
}

bool SearchServiceV3::stillMatches(const MatchWrapper &match) const {
  NodePtr node = _editorState.getNodeAtPath(match.path());
  if (!node) return false;
  const std::optional<Delta> delta = node->delta();
  if (!delta) return false;
  const QString text = delta->toPlainText().mid(match.start(), match.end() - match.start());
  // mid() returns less text when the block has shrunk, so the length is checked first. The pattern
  // must then cover the whole piece, not just part of it.
  return text.size() == match.end() - match.start() && _currentPattern.match(text).capturedLength() == text.size();
}

void SearchServiceV3::replaceSelectedWord(const QString &replacement) {
  if (replacement.isEmpty() || !_hasPattern || _matches.isEmpty()) return;
  if (_selectedIndex < 0 || _selectedIndex >= _matches.size()) return;
  // Taken by value: a reference into _matches would dangle if the list were refilled while the
  // change is being applied.
  const MatchWrapper match = _matches[_selectedIndex];
  // The document may have changed since the search; never replace text that is no longer an
  // occurrence.
  if (stillMatches(match)) {
    NodePtr node = _editorState.getNodeAtPath(match.path());
    Transaction transaction = _editorState.transaction();
    transaction.replaceText(node, match.start(), match.end() - match.start(), replacement);
    _editorState.apply(std::move(transaction));
  }
  _matches.clear();
  // The index stays, so it now names the following match: replacing index 1 of three leaves two,
  // and 1 is the former third. If the replacement itself contains the search text, the same place
  // is found again.
  scan(_currentPattern, false);
}

void SearchServiceV3::replaceAllMatches(const QString &replacement) {
  if (replacement.isEmpty() || !_hasPattern || _matches.isEmpty()) return;
  // Goes from last to first, so a length change can't shift matches still to come. In "cat cat",
  // replacing 4 to 7 first leaves 0 to 3 valid.
  for (auto it = _matches.crbegin(); it != _matches.crend(); ++it) {
    if (!stillMatches(*it)) continue;
    NodePtr node = _editorState.document().nodeAtPath(it->path());
    Transaction transaction(_editorState.document());
    transaction.selectionBefore = _editorState.selection();
    transaction.replaceText(node, it->start(), it->end() - it->start(), replacement);
    _editorState.apply(std::move(transaction));
  }
  _matches.clear();
}
