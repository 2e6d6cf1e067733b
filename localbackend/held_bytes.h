#pragma once
// What the server holds for requests it is still reading.
#include <QtGlobal>

namespace localbackend {

struct HeldBytes {
  qint64 memory = 0;  // unread bytes and bodies held in memory
  qint64 disk = 0;    // bodies written to temporary files
  bool operator==(const HeldBytes &) const = default;
};

}  // namespace localbackend
