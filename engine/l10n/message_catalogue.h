#pragma once
// The process-wide catalogue the engine's getters read: registered locale names -> tables,
// with a memory of the last locale asked for. It exists only after the first table has been
// registered; until then every getter gives its English default.
#include <QHash>
#include <QString>

class MessageLookup;

class MessageCatalogue {
public:
  // The catalogue, or null before the first successful registration.
  static MessageCatalogue* instance();
  static MessageCatalogue& ensure();

  bool isRegistered(const QString& localeName) const;
  // Registers `table` under `localeName` and under its canonical form.
  void registerTable(const QString& localeName, const QString& canonicalName,
                     const MessageLookup* table);

  // The text of `key` for `localeName`: the registered table's text (even when empty), or
  // `defaultText` when no table matches or the table lacks the key.
  QString lookup(const QString& localeName, const char* key, const char* defaultText);

private:
  QHash<QString, const MessageLookup*> _tables;
  QString _lastLocale;
  bool _hasLastLocale = false;
  const MessageLookup* _lastTable = nullptr;
};

// What every generated getter calls: `key` in the current message locale, else `defaultText`.
QString engineMessage(const char* key, const char* defaultText);

// Drops the catalogue and unsets the current message locale, as at process start. For tests,
// which share one process.
void resetEngineMessagesForTesting();
