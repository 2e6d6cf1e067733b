#pragma once
// The notes open side by side in the editor pane: an ordered list of tabs, each a note with a
// pinned flag, and the active tab. It knows nothing of sessions, editors or storage; the shell
// calls its operations and answers each change (one `changed()`) by redrawing the strip,
// reconciling its sessions and persisting the tabs. Pinned tabs are never replaced, never closed
// by the bulk close commands and never pushed out by the limit of ten tabs.
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

#include "engine/infra/json.h"

struct OpenTab {
  QString noteId;
  bool pinned = false;

  // {"noteId", "pinned"}, in that order.
  Json toJson() const;
  bool operator==(const OpenTab &) const = default;
};

class TabsController : public QObject {
  Q_OBJECT
 public:
  static constexpr int tabLimit = 10;

  using QObject::QObject;

  const QList<OpenTab> &tabs() const { return _tabs; }
  int activeIndex() const { return _active; }
  std::optional<QString> activeNoteId() const;
  QSet<QString> openNoteIds() const;
  int indexOfNote(const QString &noteId) const;
  Json tabsToJson() const;

  void openInCurrent(const QString &noteId);
  void openInNewTab(const QString &noteId);
  void activate(int index);
  void activateNote(const QString &noteId);
  void close(int index);
  void closeNote(const QString &noteId);
  void togglePin(int index);
  // True when the note now has a pinned tab; false when no tab could make way for it.
  bool addPinned(const QString &noteId);
  void closeToRight(int index);
  void closeOthers(int index);
  void move(int from, int to);
  void next();
  void prev();
  void restore(const QList<OpenTab> &tabs, const std::optional<QString> &activeNoteId);
  // The tab of `noteId` shows `replacement` in its place, pinned and active as it was; nothing
  // when `noteId` has no tab or `replacement` has one already.
  void replaceNote(const QString &noteId, const QString &replacement);

 Q_SIGNALS:
  void changed();

 private:
  bool inRange(int index) const { return index >= 0 && index < _tabs.size(); }
  void openNew(const QString &noteId);

  QList<OpenTab> _tabs;
  int _active = -1;
};

// The text of the tab drop-down's button: "2/5  Title" ("—" for an empty title or no active tab).
QString tabDropdownLabel(const QList<QString> &titles, int activeIndex);
