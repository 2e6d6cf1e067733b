/*
 * Turns a list of raw JSON health samples into cards of labelled, formatted rows, without touching
 * a widget. buildServerHealth takes the figures from the last sample and passes the whole list to
 * trend() for the graphs. Fields are read through member, asMap, asList and num, which answer an
 * absent or wrongly typed value with null, an empty container or no number. The row builders then
 * turn that into a dash, a zero or a left-out row, so a partial sample still gives a usable page.
 */
#include "app/account/server_health_model.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/l10n/app_localizations.h"
#include "engine/infra/number_text.h"
#include "engine/infra/utc_time.h"

namespace detail_server_health_model {

// Static, so the reference handed out stays valid after the call; asMap returns it in place of a
// value that isn't an object.
const Json &emptyObject() {
  static const Json empty = Json::object();
  return empty;
}

const Json &emptyList() {
  static const Json empty = Json::array();
  return empty;
}

// Returns a shared null for a missing key or a non-object, so lookups can be nested without checks
// between them. The result otherwise points into the object passed in, which must outlive it.
const Json &member(const Json &object, const char *key) {
  static const Json missing;
  if (!object.is_object()) return missing;
  auto it = object.find(key);
  return it == object.end() ? missing : *it;
}

// An object member that is an object, else an empty object.
const Json &asMap(const Json &value) { return value.is_object() ? value : emptyObject(); }
const Json &asList(const Json &value) { return value.is_array() ? value : emptyList(); }

// Accepts numbers sent as text as well, through healthNumber.
std::optional<double> num(const Json &object, const char *key) { return healthNumber(member(object, key)); }

// The text form of a value: a text itself, a number or flag as JSON writes it, none as empty.
QString textOf(const Json &value) {
  if (value.is_null()) return QString();
  if (value.is_string()) return fromStd(value.get<std::string>());
  return fromStd(value.dump());
}

QString orDash(const QString &text) { return text.isEmpty() ? QStringLiteral("–") : text; }

// A dash means not reported, which keeps it apart from a real 0.
QString count(std::optional<double> value) { return value ? formatFixed(*value, 0) : QStringLiteral("–"); }

QString loadFigure(std::optional<double> value) { return value ? formatFixed(*value, 2) : QStringLiteral("–"); }

QString dayStamp(const UtcTime &time) {
  return time.toDateTime().toLocalTime().toString(QStringLiteral("dd-MM HH:mm"));
}

// Null and text that doesn't parse as an ISO time both end up as the dash.
QString stampOf(const Json &value) {
  if (value.is_null()) return QStringLiteral("–");
  const std::optional<UtcTime> time = UtcTime::parseIso(textOf(value));
  return time ? dayStamp(*time) : QStringLiteral("–");
}

HealthRow meter(const QString &label, double fraction, const QString &value, double threshold) {
  HealthRow row;
  row.kind = HealthRow::Kind::meter;
  row.label = label;
  row.value = value;
  // NaN is replaced first because clamp would let it through. The warning uses the clamped
  // fraction: 0.93 against 0.9 warns, while a threshold above 1, such as 1.1, switches the warning
  // off. The value text isn't clamped.
  row.fraction = std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, 1.0);
  row.warn = row.fraction >= threshold;
  return row;
}

// Sets no kind, so the row keeps the default kind of HealthRow.
HealthRow kv(const QString &label, const QString &value, bool dense = false, bool warn = false) {
  HealthRow row;
  row.label = label;
  row.value = value;
  row.dense = dense;
  row.warn = warn;
  return row;
}

HealthRow plain(HealthRow::Kind kind, const QString &label = QString()) {
  HealthRow row;
  row.kind = kind;
  row.label = label;
  return row;
}

// One value per sample; a sample without it holds NaN. Fewer than two values: the gap.
template <class Pick>
HealthRow trend(const QList<Json> &samples, Pick pick) {
  HealthRow row = plain(HealthRow::Kind::trend);
  int present = 0;
  for (const Json &sample : samples) {
    const std::optional<double> value = pick(asMap(sample));
    // The NaN keeps the sample's place: 12, none, 15 becomes three entries with a hole in the
    // middle, and with two values present it still counts as a trend.
    row.values.append(value ? *value : std::numeric_limits<double>::quiet_NaN());
    if (value) ++present;
  }
  if (present < 2) return plain(HealthRow::Kind::trendGap);
  return row;
}

// Adds the five-minute load as a share of the cores when both are known: load5 1.2 on 4 cores
// gives 30%. The core check also prevents a division by zero.
QString loadLine(const Json &host) {
  QString line = loadFigure(num(host, "load1")) + QStringLiteral(" · ") + loadFigure(num(host, "load5")) +
                 QStringLiteral(" · ") + loadFigure(num(host, "load15"));
  const std::optional<double> load5 = num(host, "load5");
  const std::optional<double> cores = num(host, "cpu_cores");
  if (load5 && cores && *cores > 0) {
    // Whole core counts lose their decimals; a fractional count such as 1.5 is not rounded to a
    // whole number.
    const QString coreText = *cores == std::floor(*cores) ? formatFixed(*cores, 0) : formatShortest(*cores);
    line += QStringLiteral(" · ") + formatFixed(*load5 / *cores * 100, 0) + QStringLiteral("% van ") + coreText +
            QStringLiteral(" kernen");
  }
  return line;
}

// Without a positive window there is no result and the caller leaves the row out. Below 90 the
// text stays in seconds, so 60 reads as 60 seconden and 300 as 5 minuten.
std::optional<QString> window(const Json &host) {
  const std::optional<double> seconds = num(host, "cpu_window_seconds");
  if (!seconds || *seconds <= 0) return std::nullopt;
  if (*seconds >= 90) return formatFixed(*seconds / 60, 0) + QStringLiteral(" minuten");
  return formatFixed(*seconds, 0) + QStringLiteral(" seconden");
}

QString pair(const QString &a, const QString &b) { return a + QStringLiteral(" / ") + b; }

// The sort key of the container list. It prefers the same figure that containerRow shows, so the
// order matches the percentages on screen; -1 puts containers without a figure below idle ones at
// 0.
double weight(const Json &container) {
  if (const auto host = num(container, "cpu_percent_host")) return *host;
  if (const auto cpu = num(container, "cpu_percent")) return *cpu;
  return -1;
}

HealthRow containerRow(const Json &container) {
  HealthRow row = plain(HealthRow::Kind::container, textOf(member(container, "name")));
  row.running = textOf(member(container, "state")) == QLatin1String("running");
  std::optional<double> shown = num(container, "cpu_percent_host");
  if (!shown) shown = num(container, "cpu_percent");
  const std::optional<double> cpu = num(container, "cpu_percent");
  const std::optional<double> mem = num(container, "mem_percent");
  // With neither figure the row keeps only its name and running state. With just one, the other is
  // shown as a dash.
  if (!shown && !mem) return row;
  QStringList parts;
  parts << (shown ? formatFixed(*shown, 1) + QLatin1Char('%') : QStringLiteral("–"));
  // Here 100 percent stands for one full core. A cpu_percent of 250, with 62.5 for the host and 12
  // for memory, gives 62.5% (2.5 kern) · 12%.
  if (cpu && *cpu >= 100) parts << QStringLiteral("(") + formatFixed(*cpu / 100, 1) + QStringLiteral(" kern)");
  parts << QStringLiteral("·");
  parts << (mem ? formatFixed(*mem, 0) + QLatin1Char('%') : QStringLiteral("–"));
  row.value = parts.join(QLatin1Char(' '));
  return row;
}

// A meter needs a positive maximum. Without one the pool size is a plain figure and the active
// count is left out.
QList<HealthRow> restPoolRows(const Json &database, const AppLocalizations &t) {
  QList<HealthRow> rows;
  const std::optional<double> pool = num(database, "rest_pool");
  const std::optional<double> max = num(database, "rest_pool_max");
  const std::optional<double> active = num(database, "rest_pool_active");
  const std::optional<double> stuck = num(database, "rest_pool_stuck");
  const double poolSize = pool.value_or(0);
  if (max && *max > 0)
    rows << meter(t.srvRestPool(), poolSize / *max, pair(formatFixed(poolSize, 0), formatFixed(*max, 0)), 1.1);
  else
    rows << kv(t.srvRestPool(), formatFixed(poolSize, 0));
  // Only the active share can warn: 9 of 10 reaches the 0.9 threshold, while the pool size above
  // uses 1.1 and stays neutral even when full.
  if (active && max && *max > 0)
    rows << meter(t.srvRestPoolActive(), *active / *max, pair(formatFixed(*active, 0), formatFixed(*max, 0)), 0.9);
  // No row when the server doesn't report it; a single stuck connection is enough to warn.
  if (stuck) rows << kv(t.srvRestPoolStuck(), formatFixed(*stuck, 0), false, *stuck > 0);
  return rows;
}

}  // namespace detail_server_health_model

using namespace detail_server_health_model;

// Text is trimmed and must then be a number as a whole, with a point for decimals, so 1,5 is
// refused. Null, flags, lists and objects give no number.
std::optional<double> healthNumber(const Json &value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  bool ok = false;
  const double parsed = fromStd(value.get<std::string>()).trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(parsed)) return std::nullopt;
  return parsed;
}

QString healthBytes(std::optional<double> bytes) {
  double value = bytes.value_or(0);
  // Written as a negated comparison so that NaN lands here along with zero, negative and missing
  // sizes.
  if (!(value > 0)) return QStringLiteral("0 B");
  static const char *units[] = {"B", "KB", "MB", "GB", "TB", "PB"};
  int index = 0;
  // 1536 becomes 1.5 KB. The index stops at the last unit, so anything larger stays a bigger
  // number of PB. Plain bytes get no decimal.
  while (value >= 1024 && index < 5) {
    value /= 1024;
    ++index;
  }
  return formatFixed(value, index == 0 ? 0 : 1) + QLatin1Char(' ') + QLatin1String(units[index]);
}

// Shows the two largest useful units: 93784 seconds is 1 day and 2 hours, and the remaining 3
// minutes are dropped.
QString healthUptime(std::optional<double> seconds, const AppLocalizations &t) {
  const double raw = seconds.value_or(0);
  // Casting an infinite or NaN double to an integer is undefined, hence the check first.
  const int64_t s = std::isfinite(raw) ? int64_t(raw) : 0;
  // Keeps the result between 0 and n - 1 for a negative a too, where % alone would give a negative
  // remainder.
  auto mod = [](int64_t a, int64_t n) { return ((a % n) + n) % n; };
  const int64_t days = s / 86400;
  const int64_t hours = mod(s, 86400) / 3600;
  const int64_t minutes = mod(s, 3600) / 60;
  if (days > 0) return t.srvUptimeDh(days, hours);
  if (hours > 0) return t.srvUptimeHm(hours, minutes);
  return t.srvUptimeM(minutes);
}

// Expects the samples oldest first, since the last one counts as current. An empty list gives a
// view without cards.
ServerHealthView buildServerHealth(const QList<Json> &samples, const AppLocalizations &t) {
  ServerHealthView view;
  if (samples.isEmpty()) return view;
  // This and the references below point into samples or the static empties, so nothing is copied.
  // A last sample that isn't an object acts as an empty one.
  const Json &latest = asMap(samples.last());
  const Json &host = asMap(member(latest, "host"));
  const Json &memory = asMap(member(latest, "memory"));
  const Json &database = asMap(member(latest, "database"));
  if (const auto collected = UtcTime::parseIso(textOf(member(latest, "collected_at"))))
    view.lastUpdated = t.srvLastUpdated() + QStringLiteral(": ") + dayStamp(*collected);

  HealthCard cpu{QStringLiteral("memory"), t.srvCpu(), {}};
  const double cpuPercent = num(host, "cpu_percent").value_or(0);
  // cpu_percent runs from 0 to 100 and the meter from 0 to 1. The 1.1 threshold means a busy
  // processor is never marked as a warning.
  cpu.rows << meter(t.srvUsage(), cpuPercent / 100, formatFixed(cpuPercent, 0) + QLatin1Char('%'), 1.1);
  if (const auto measured = window(host)) cpu.rows << kv(QStringLiteral("Gemeten over"), *measured, true);
  cpu.rows << trend(samples, [](const Json &s) { return num(asMap(member(s, "host")), "cpu_percent"); });
  cpu.rows << kv(t.srvLoad(), loadLine(host));
  cpu.rows << kv(t.srvCores(), formatFixed(num(host, "cpu_cores").value_or(1), 0));
  cpu.rows << kv(t.srvUptime(), healthUptime(num(host, "uptime_seconds"), t));
  view.cards << cpu;

  HealthCard mem{QStringLiteral("sd_storage"), t.srvMemory(), {}};
  const double total = num(memory, "total").value_or(0);
  const double used = num(memory, "used").value_or(0);
  // The total is checked because it is the divisor; without it the bar is empty.
  mem.rows << meter(t.srvUsed(), total > 0 ? used / total : 0,
                    pair(healthBytes(num(memory, "used")), healthBytes(num(memory, "total"))), 0.9);
  // The return type is spelled out because nullopt and a double can't be deduced to one type. Each
  // sample is divided by its own total, so 6 of 8 gives 75.
  mem.rows << trend(samples, [](const Json &s) -> std::optional<double> {
    const Json &m = asMap(member(s, "memory"));
    const std::optional<double> all = num(m, "total");
    const std::optional<double> u = num(m, "used");
    if (!all || *all <= 0 || !u) return std::nullopt;
    return *u / *all * 100;
  });
  mem.rows << kv(t.srvAvailable(), healthBytes(num(memory, "available")));
  // A host without swap gets no swap row.
  if (num(memory, "swap_total").value_or(0) > 0)
    mem.rows << kv(t.srvSwap(), pair(healthBytes(num(memory, "swap_used")), healthBytes(num(memory, "swap_total"))));
  view.cards << mem;

  HealthCard disks{QStringLiteral("storage"), t.srvDisk(), {}};
  // The fraction comes from the reported percent, not from used and total: 92 becomes 0.92 and
  // warns. The card is added even when no disk is listed.
  for (const Json &element : asList(member(latest, "disks"))) {
    const Json &disk = asMap(element);
    disks.rows << meter(textOf(member(disk, "mount")), num(disk, "percent").value_or(0) / 100,
                        pair(healthBytes(num(disk, "used")), healthBytes(num(disk, "total"))), 0.9);
  }
  view.cards << disks;

  HealthCard containers{QStringLiteral("view_in_ar"), t.srvContainers(), {}};
  QList<Json> list;
  // Copied into a list of its own because the samples are const and the order has to change. An
  // element that isn't an object becomes a nameless row.
  for (const Json &element : asList(member(asMap(member(latest, "docker")), "containers"))) list << asMap(element);
  // Busiest first, then by name; the stable sort leaves containers equal in both in the order they
  // were sent.
  std::stable_sort(list.begin(), list.end(), [](const Json &a, const Json &b) {
    const double wa = weight(a);
    const double wb = weight(b);
    if (wa != wb) return wa > wb;
    return textOf(member(a, "name")) < textOf(member(b, "name"));
  });
  for (const Json &container : list) containers.rows << containerRow(container);
  view.cards << containers;

  HealthCard db{QStringLiteral("dns"), t.srvDatabase(), {}};
  db.rows << kv(t.srvSize(), healthBytes(num(database, "size_bytes")));
  db.rows << kv(t.srvConnections(), pair(count(num(database, "connections")), count(num(database, "max_connections"))));
  // The presence of rest_pool decides for all the pool rows; active or stuck counts alone show
  // nothing.
  if (num(database, "rest_pool")) db.rows << restPoolRows(database, t);
  const Json &counts = asMap(member(database, "counts"));
  db.rows << kv(t.srvUsers(), count(num(counts, "users")));
  db.rows << kv(t.adminColNotes(), count(num(counts, "notes")));
  db.rows << kv(t.folders(), count(num(counts, "folders")));
  const Json &largest = asList(member(database, "largest_tables"));
  if (!largest.empty()) {
    db.rows << plain(HealthRow::Kind::gap) << plain(HealthRow::Kind::caption, t.srvLargestTables());
    // At most six tables, in the order received; they aren't sorted here. The gap and caption
    // above exist only when there is a table to list.
    for (size_t i = 0; i < largest.size() && i < 6; ++i) {
      const Json &table = asMap(largest[i]);
      db.rows << kv(textOf(member(table, "name")), healthBytes(num(table, "bytes")), true);
    }
  }
  view.cards << db;

  const Json &storage = asMap(member(latest, "storage"));
  HealthCard files{QStringLiteral("folder"), t.srvStorage(), {}};
  files.rows << kv(t.srvAttachments(), count(num(storage, "objects")));
  files.rows << kv(t.srvSize(), healthBytes(num(storage, "bytes")));
  view.cards << files;

  const Json &backup = member(latest, "backup");
  // Unlike the cards above, this one is left out altogether when there is no backup data, and the
  // TLS card below follows the same rule.
  if (backup.is_object() && !backup.empty()) {
    HealthCard card{QStringLiteral("backup"), t.srvBackup(), {}};
    card.rows << kv(t.srvLastBackup(), stampOf(member(backup, "last_at")));
    card.rows << kv(t.srvSize(), healthBytes(num(backup, "size_bytes")));
    view.cards << card;
  }

  const Json &tls = member(latest, "tls");
  if (tls.is_array() && !tls.empty()) {
    HealthCard card{QStringLiteral("lock"), t.srvTls(), {}};
    for (const Json &element : tls) {
      const Json &cert = asMap(element);
      const std::optional<double> days = num(cert, "days_left");
      // The text drops the fraction of a day but the warning compares the full figure: 13.9 reads
      // as 13 and warns, 14 doesn't.
      card.rows << kv(textOf(member(cert, "domain")), t.srvDaysLeft(days ? int64_t(*days) : 0), false,
                      days.value_or(99) < 14);
    }
    view.cards << card;
  }

  HealthCard server{QStringLiteral("computer"), t.srvServerInfo(), {}};
  // Absent details show as a dash, so this card always has the same four rows.
  server.rows << kv(QStringLiteral("Host"), orDash(textOf(member(host, "hostname"))));
  server.rows << kv(QStringLiteral("OS"), orDash(textOf(member(host, "os"))));
  server.rows << kv(QStringLiteral("Kernel"), orDash(textOf(member(host, "kernel"))));
  server.rows << kv(QStringLiteral("CPU"), orDash(textOf(member(host, "cpu_model"))));
  view.cards << server;
  return view;
}
