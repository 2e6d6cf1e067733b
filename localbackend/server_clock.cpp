/*
 * Reads the current time and issues write times, remembering the last so the next can exceed it.
 */
#include "localbackend/server_clock.h"

#include "engine/infra/clock.h"

namespace localbackend {

UtcTime ServerClock::now() const { return _fixed ? *_fixed : _clock.now(); }

UtcTime ServerClock::nextWriteTime() {
  UtcTime t = now();
  if (_strict && _last && t <= *_last) t = _last->addMicros(1);
  _last = t;
  return t;
}

}  // namespace localbackend
