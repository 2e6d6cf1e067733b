/*
 * Builds a health sample as one JSON object from Linux's /proc files, Qt's system and volume
 * facts, and counts queried from the database. Processor load is a difference between two readings
 * of running totals, so the collector keeps the last reading and its time between calls. Every
 * call of `sample()` moves that baseline, including the one made by `record()`, so callers share
 * one window. `record()` also prunes old rows before it inserts the new one.
 */
#include "localbackend/health_collector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QSysInfo>
#include <QThread>

#include "localbackend/server_clock.h"
#include "localbackend/sqlite_db.h"
#include "localbackend/token_signer.h"

namespace localbackend {

namespace detail_health_collector {

// An unreadable file gives an empty string, which the callers turn into zeros or left-out keys
// instead of an error.
QString readText(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

// "MemTotal:  16318536 kB" → bytes.
int64_t meminfo(const QString &text, const QString &key) {
  // The multiline option lets "^" match at each line start, not only at the start of the text.
  // "MemTotal: 16318536 kB" gives 16318536 * 1024 = 16710180864; a key that is not found gives 0.
  const QRegularExpression line(QStringLiteral("^") + key + QStringLiteral(":\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
  const QRegularExpressionMatch m = line.match(text);
  return m.hasMatch() ? m.captured(1).toLongLong() * 1024 : 0;
}

// Reads only the first column of the first row; no row, or a value that is not an integer (NULL
// included), counts as 0.
int64_t scalar(SqliteDb &db, const QString &sql) {
  const auto rows = db.query(sql);
  return rows.empty() || !std::holds_alternative<int64_t>(rows.front()[0]) ? 0 : std::get<int64_t>(rows.front()[0]);
}

QString cpuModel() {
  const QRegularExpression line(QStringLiteral("^model name\\s*:\\s*(.+)$"), QRegularExpression::MultilineOption);
  const QRegularExpressionMatch m = line.match(readText(QStringLiteral("/proc/cpuinfo")));
  return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

}  // namespace detail_health_collector

using namespace detail_health_collector;

// Takes a first reading here, so that the first sample already has something to subtract from.
HealthCollector::HealthCollector(SqliteDb &db, ServerClock &clock, QString dataDir)
    : _db(db), _clock(clock), _dataDir(std::move(dataDir)), _lastCpu(readCpuTimes()),
      _lastCpuMicros(clock.now().micros()) {}

HealthCollector::CpuTimes HealthCollector::readCpuTimes() {
  // "cpu  user nice system idle iowait irq softirq steal ..."
  const QStringList fields = readText(QStringLiteral("/proc/stat")).section(QLatin1Char('\n'), 0, 0).simplified().split(QLatin1Char(' '));
  CpuTimes times;
  // Field 0 is the label "cpu", so the numbers start at 1. An empty text splits into one empty
  // field, and both sums stay 0.
  for (int i = 1; i < fields.size(); ++i) {
    const int64_t value = fields[i].toLongLong();
    times.total += value;
    if (i != 4 && i != 5) times.busy += value;  // idle and iowait are not busy
  }
  return times;
}

Json HealthCollector::sample() {
  const int64_t nowMicros = _clock.now().micros();
  Json host = Json::object();
  const CpuTimes cpu = readCpuTimes();
  // Without new ticks there is nothing to divide by, and both keys are left out. From busy 150 of
  // total 1000 to busy 200 of total 1200, the load is 100 * 50 / 200 = 25 percent.
  if (cpu.total > _lastCpu.total) {
    host["cpu_percent"] = 100.0 * double(cpu.busy - _lastCpu.busy) / double(cpu.total - _lastCpu.total);
    // Whole seconds, rounded down: 1900000 microseconds give 1.
    host["cpu_window_seconds"] = (nowMicros - _lastCpuMicros) / 1'000'000;
  }
  _lastCpu = cpu;
  _lastCpuMicros = nowMicros;
  host["cpu_cores"] = QThread::idealThreadCount();
  const QStringList load = readText(QStringLiteral("/proc/loadavg")).split(QLatin1Char(' '));
  if (load.size() >= 3) {
    host["load1"] = load[0].toDouble();
    host["load5"] = load[1].toDouble();
    host["load15"] = load[2].toDouble();
  }
  host["uptime_seconds"] = readText(QStringLiteral("/proc/uptime")).section(QLatin1Char(' '), 0, 0).toDouble();
  host["hostname"] = toStd(QSysInfo::machineHostName());
  host["os"] = toStd(QSysInfo::prettyProductName());
  host["kernel"] = toStd(QSysInfo::kernelVersion());
  if (const QString model = cpuModel(); !model.isEmpty()) host["cpu_model"] = toStd(model);

  const QString mem = readText(QStringLiteral("/proc/meminfo"));
  Json memory = Json::object();
  const int64_t total = meminfo(mem, QStringLiteral("MemTotal"));
  const int64_t available = meminfo(mem, QStringLiteral("MemAvailable"));
  memory["total"] = total;
  memory["available"] = available;
  memory["used"] = total - available;
  memory["swap_total"] = meminfo(mem, QStringLiteral("SwapTotal"));
  memory["swap_used"] = meminfo(mem, QStringLiteral("SwapTotal")) - meminfo(mem, QStringLiteral("SwapFree"));

  Json disks = Json::array();
  const QStorageInfo volume(_dataDir);
  if (volume.isValid() && volume.bytesTotal() > 0) {
    // Counted from what is available to this process's user, so blocks the file system reserves
    // show as used.
    const int64_t used = volume.bytesTotal() - volume.bytesAvailable();
    disks.push_back(Json{{"mount", toStd(volume.rootPath())},
                         {"percent", 100.0 * double(used) / double(volume.bytesTotal())},
                         {"used", used},
                         {"total", volume.bytesTotal()}});
  }

  Json database = Json::object();
  database["size_bytes"] = QFileInfo(QDir(_dataDir).filePath(QStringLiteral("backend.sqlite3"))).size();
  database["counts"] = Json{{"users", scalar(_db, QStringLiteral("SELECT count(*) FROM auth_users"))},
                            {"notes", scalar(_db, QStringLiteral("SELECT count(*) FROM notes WHERE deleted_at IS NULL"))},
                            {"folders", scalar(_db, QStringLiteral("SELECT count(*) FROM folders WHERE deleted_at IS NULL"))}};
  Json storage = Json::object();
  storage["objects"] = scalar(_db, QStringLiteral("SELECT count(*) FROM storage_objects"));
  // A sum over no rows is NULL in SQL; coalesce makes it 0.
  storage["bytes"] = scalar(_db, QStringLiteral("SELECT coalesce(sum(size), 0) FROM storage_objects"));

  Json sample = Json::object();
  sample["collected_at"] = toStd(UtcTime::fromMicros(nowMicros).toIsoMicros());
  sample["host"] = host;
  sample["memory"] = memory;
  sample["disks"] = disks;
  sample["database"] = database;
  sample["storage"] = storage;
  return sample;
}

void HealthCollector::record() {
  const Json data = sample();
  const int64_t now = _clock.now().micros();
  // The 7LL makes the whole product 64-bit: 604800000000 microseconds would overflow an int.
  const int64_t week = 7LL * 24 * 3600 * 1'000'000;
  // A row exactly one week old stays, as the comparison is strict.
  _db.query(QStringLiteral("DELETE FROM server_health_samples WHERE collected_at < ?"), {now - week});
  _db.query(QStringLiteral("INSERT INTO server_health_samples (id, collected_at, data) VALUES (?, ?, ?)"),
            {newUuid(), now, fromStd(jsonText(data))});
}

}  // namespace localbackend
