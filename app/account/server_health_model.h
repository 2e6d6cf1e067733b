#pragma once
// What the server health screen shows, built from the collector's samples without widgets: the
// "last updated" line and the cards with their meters, rows, trend lines and containers. The list
// of samples runs oldest first; the last one is the current state. Malformed values read as missing.
#include <QList>
#include <QString>
#include <optional>

#include "engine/infra/json.h"

class AppLocalizations;

struct HealthRow {
  enum class Kind {
    meter,      // label, value text, a bar filled to `fraction`; `warn`: the error colour
    keyValue,   // label and value; `warn`: the value in the error colour; `dense`: half spacing
    trend,      // a line over `values` (NaN: a sample without the value), maximum 100
    trendGap,   // the 6-high space of a trend line with fewer than two values
    caption,    // a small heading inside a card
    gap,        // 6 pixels of space
    container,  // a dot (`running`), the name as `label` and the figures as `value` (maybe empty)
  };
  Kind kind = Kind::keyValue;
  QString label;
  QString value;
  double fraction = 0;
  bool warn = false;
  bool dense = false;
  bool running = false;
  QList<double> values;
};

struct HealthCard {
  QString icon;  // a Material icon name
  QString title;
  QList<HealthRow> rows;
};

struct ServerHealthView {
  std::optional<QString> lastUpdated;  // "Last updated: 14-03 09:30"
  QList<HealthCard> cards;
};

// Builds the view of the latest sample; times in local time. `samples` must not be empty.
ServerHealthView buildServerHealth(const QList<Json> &samples, const AppLocalizations &t);

// A JSON number, or a text that reads as one; anything else none.
std::optional<double> healthNumber(const Json &value);
// Byte amounts of the dashboard: "0 B" for 0 and below, else B without decimals and KB … PB with one.
QString healthBytes(std::optional<double> bytes);
// "1d 1h", "1h 1m" or "0m"; a missing value counts as 0.
QString healthUptime(std::optional<double> seconds, const AppLocalizations &t);
