#pragma once
// Finds every occurrence of a literal search text (letter case ignored) in the text blocks of one
// editor's document, steps through them by selecting each, and replaces one or all of them. The
// find bar owns one service per open editor and shows the two notified values.
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QString>

#include "engine/core/document/path.h"
#include "engine/core/location/selection.h"

class EditorState;

class MatchWrapper {
 public:
  MatchWrapper(QRegularExpressionMatch match, Path path) : _match(std::move(match)), _path(std::move(path)) {}
  const QRegularExpressionMatch &match() const { return _match; }
  const Path &path() const { return _path; }
  int start() const { return int(_match.capturedStart()); }
  int end() const { return int(_match.capturedEnd()); }
  Selection selection() const { return Selection(Position(_path, start()), Position(_path, end())); }

 private:
  QRegularExpressionMatch _match;
  Path _path;
};

class SearchServiceV3 : public QObject {
  Q_OBJECT

 public:
  explicit SearchServiceV3(EditorState &editorState, QObject *parent = nullptr);

  const QList<MatchWrapper> &matches() const { return _matches; }
  const QRegularExpression &currentPattern() const { return _currentPattern; }
  int selectedIndex() const { return _selectedIndex; }
  void setSelectedIndex(int index);

  // "" after a search, "Empty" for an empty search text, "Regex" when no pattern can be made.
  QString findAndHighlight(const QString &searchText);
  void navigateToMatch(bool backward = false);
  void replaceSelectedWord(const QString &replacement);
  void replaceAllMatches(const QString &replacement);
  // Finds the current pattern's occurrences again after the document changed by other means (a
  // key, an undo): the list and the index (clamped) are published, and the editor's selection is
  // left where it is.
  void rescan();

 Q_SIGNALS:
  void matchesChanged();
  void selectedIndexChanged(int index);

 private:
  void collectMatches(const QRegularExpression &pattern);
  void scan(const QRegularExpression &pattern, bool clearing);
  void highlightCurrent();
  // Whether the occurrence still holds the pattern's text at its offsets.
  bool stillMatches(const MatchWrapper &match) const;

  EditorState &_editorState;
  QList<MatchWrapper> _matches;
  QRegularExpression _currentPattern;
  bool _hasPattern = false;
  int _selectedIndex = 0;
};
