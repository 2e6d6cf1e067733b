#pragma once
// What the local backend measures about itself for the server health screen: the host's processor
// (over the time since the previous sample), memory, load, uptime and facts, the file system of
// its data folder, its database and its attachment storage. Each recorded sample becomes a row of
// "server_health_samples"; samples older than a week are dropped.
#include <QString>
#include <cstdint>

#include "engine/infra/json.h"

namespace localbackend {

class ServerClock;
class SqliteDb;

class HealthCollector {
 public:
  HealthCollector(SqliteDb &db, ServerClock &clock, QString dataDir);

  // A sample now, in the shape the screen reads.
  Json sample();
  // Takes a sample and stores it.
  void record();

 private:
  struct CpuTimes {
    int64_t busy = 0;
    int64_t total = 0;
  };
  static CpuTimes readCpuTimes();

  SqliteDb &_db;
  ServerClock &_clock;
  QString _dataDir;
  CpuTimes _lastCpu;
  int64_t _lastCpuMicros = 0;
};

}  // namespace localbackend
