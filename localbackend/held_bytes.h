#pragma once
// What the server holds for its clients: requests it is still reading, answers they have not
// taken yet, and the connections themselves.
#include <QtGlobal>

namespace localbackend {

struct HeldBytes {
  qint64 memory = 0;  // unread bytes and bodies held in memory
  qint64 disk = 0;    // bodies written to temporary files
  qint64 unsent = 0;  // answers and realtime messages written but not yet taken by their clients
  bool operator==(const HeldBytes &) const = default;
};

struct OpenConnections {
  int all = 0;       // every open connection, realtime sockets included
  int realtime = 0;  // realtime sockets, from their handshake on
  bool operator==(const OpenConnections &) const = default;
};

}  // namespace localbackend
