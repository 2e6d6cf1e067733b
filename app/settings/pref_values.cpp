/*
 * Converts between typed settings and the store's plain text. Except for prefString, which returns
 * the text as it is, each reader parses what it fetched and gives nullopt both for a missing key
 * and for unreadable text, so a caller cannot tell the two apart. The writers overwrite the key,
 * and the optional ones remove it for none, which the readers then see as absent.
 */
#include "app/settings/pref_values.h"

#include "app/platform/key_value_store.h"
#include "engine/infra/json.h"
#include "engine/infra/number_text.h"

std::optional<bool> prefBool(const KeyValueStore &store, const QString &key) {
  const std::optional<QString> text = store.value(key);
  // A missing key equals neither text and falls through to nullopt; so do "True" and "1", as the
  // match is exact.
  if (text == QStringLiteral("true")) return true;
  if (text == QStringLiteral("false")) return false;
  return std::nullopt;
}

std::optional<int64_t> prefInt(const KeyValueStore &store, const QString &key) {
  const std::optional<QString> text = store.value(key);
  if (!text) return std::nullopt;
  bool ok = false;
  // The whole text must be a decimal integer: "12.5" or a number beyond 64 bits clears `ok`.
  const qlonglong value = text->toLongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}

std::optional<double> prefDouble(const KeyValueStore &store, const QString &key) {
  const std::optional<QString> text = store.value(key);
  if (!text) return std::nullopt;
  bool ok = false;
  // Parsed in the C locale whatever the user's language, so "1.5" reads and "1,5" does not.
  const double value = text->toDouble(&ok);
  if (!ok) return std::nullopt;
  return value;
}

std::optional<QString> prefString(const KeyValueStore &store, const QString &key) { return store.value(key); }

std::optional<QStringList> prefStringList(const KeyValueStore &store, const QString &key) {
  const std::optional<QString> text = store.value(key);
  if (!text) return std::nullopt;
  // With exceptions turned off, malformed text gives a discarded value, which the array check
  // rejects.
  const Json json = Json::parse(text->toStdString(), nullptr, false);
  if (!json.is_array()) return std::nullopt;
  QStringList list;
  for (const Json &item : json) {
    // One item of another type rejects the whole list: ["a",1] gives nullopt, not a list with "a".
    if (!item.is_string()) return std::nullopt;
    list.append(fromStd(item.get<std::string>()));
  }
  return list;
}

void setPrefBool(KeyValueStore &store, const QString &key, bool value) {
  store.setValue(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void setPrefInt(KeyValueStore &store, const QString &key, int64_t value) { store.setValue(key, QString::number(value)); }

void setPrefDouble(KeyValueStore &store, const QString &key, double value) { store.setValue(key, formatShortest(value)); }

void setPrefString(KeyValueStore &store, const QString &key, const QString &value) { store.setValue(key, value); }

void setPrefStringList(KeyValueStore &store, const QString &key, const QStringList &value) {
  // Starting from an array stores an empty list as "[]", which reads back as empty; a default Json
  // would store "null", which reads as absent.
  Json json = Json::array();
  for (const QString &item : value) json.push_back(toStd(item));
  store.setValue(key, fromStd(json.dump()));
}

void setPrefOptionalString(KeyValueStore &store, const QString &key, const std::optional<QString> &value) {
  if (value) store.setValue(key, *value);
  else store.remove(key);
}

void setPrefOptionalDouble(KeyValueStore &store, const QString &key, const std::optional<double> &value) {
  if (value) setPrefDouble(store, key, *value);
  else store.remove(key);
}
