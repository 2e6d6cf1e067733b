#pragma once
// The medium date of the note tiles, version history and note information: the locale's own
// "yMMMd" pattern (in English "Dec 13, 2026"), in local time. The pattern is built once per
// language, since a tile paints it on every frame.
#include <QString>
#include <memory>

#include "engine/infra/utc_time.h"

class NoteDateFormat {
 public:
  explicit NoteDateFormat(const QString &localeName);
  ~NoteDateFormat();
  NoteDateFormat(const NoteDateFormat &) = delete;
  NoteDateFormat &operator=(const NoteDateFormat &) = delete;

  const QString &localeName() const { return _localeName; }
  QString format(const UtcTime &time) const;

 private:
  struct Impl;
  QString _localeName;
  std::unique_ptr<Impl> _impl;
};

// The medium date followed by the local time in hours and minutes ("15. Dez. 2026 14:05" in German):
// the version history's and the trash's moments, in the interface language.
QString formatNoteDateTime(const UtcTime &time, const QString &localeName);
