#pragma once
// One message table of the engine: the texts of one locale name, built from the generated
// data at the table's first use.
#include <QHash>
#include <QString>

#include <cstddef>
#include <span>

struct MessageEntry {
  const char* key;
  const char* text;  // UTF-8
};

struct MessageTableSource {
  const char* localeName;
  const MessageEntry* entries;
  std::size_t count;
};

// Every table of engine/l10n/*.arb, "en" first (generated).
std::span<const MessageTableSource> generatedMessageTables();

class MessageLookup {
public:
  explicit MessageLookup(const MessageTableSource& source);

  const QString& localeName() const { return _localeName; }
  // Key -> text; built at the first call.
  const QHash<QString, QString>& messages() const;

private:
  QHash<QString, QString> _notInlinedMessages() const;

  const MessageTableSource& _source;
  QString _localeName;
  mutable QHash<QString, QString> _messages;
  mutable bool _built = false;
};
