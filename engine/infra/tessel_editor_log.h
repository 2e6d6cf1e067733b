#pragma once
// The engine's named log channels ("editor", "selection", "keyboard", "input", "scroll", "ui").
// `debug` lines are discarded unless switched on (QT_LOGGING_RULES); callers that build an
// expensive message check `debugEnabled()` first.
#include <QLoggingCategory>
#include <QString>

class TesselEditorLogChannel {
 public:
  using Category = const QLoggingCategory &(*)();
  explicit constexpr TesselEditorLogChannel(Category category) : _category(category) {}

  bool debugEnabled() const { return _category().isDebugEnabled(); }
  void debug(const QString &message) const;
  void info(const QString &message) const;

 private:
  Category _category;
};

struct TesselEditorLog {
  static const TesselEditorLogChannel &editor();
  static const TesselEditorLogChannel &selection();
  static const TesselEditorLogChannel &keyboard();
  static const TesselEditorLogChannel &input();
  static const TesselEditorLogChannel &scroll();
  static const TesselEditorLogChannel &ui();
};
