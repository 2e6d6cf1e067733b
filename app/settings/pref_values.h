#pragma once
// Typed values over the text-only key-value store: booleans as "true"/"false", integers and
// numbers in their shortest digits, lists of texts and maps as JSON text. A stored text that does
// not read as the asked type counts as absent, so the caller's default applies.
#include <QString>
#include <QStringList>
#include <optional>

class KeyValueStore;

std::optional<bool> prefBool(const KeyValueStore &store, const QString &key);
std::optional<int64_t> prefInt(const KeyValueStore &store, const QString &key);
std::optional<double> prefDouble(const KeyValueStore &store, const QString &key);
std::optional<QString> prefString(const KeyValueStore &store, const QString &key);
std::optional<QStringList> prefStringList(const KeyValueStore &store, const QString &key);

void setPrefBool(KeyValueStore &store, const QString &key, bool value);
void setPrefInt(KeyValueStore &store, const QString &key, int64_t value);
void setPrefDouble(KeyValueStore &store, const QString &key, double value);
void setPrefString(KeyValueStore &store, const QString &key, const QString &value);
void setPrefStringList(KeyValueStore &store, const QString &key, const QStringList &value);
// Writes the value, or removes the key for none.
void setPrefOptionalString(KeyValueStore &store, const QString &key, const std::optional<QString> &value);
void setPrefOptionalDouble(KeyValueStore &store, const QString &key, const std::optional<double> &value);
