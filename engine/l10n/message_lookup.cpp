/*
 * Turns a generated array of entries into a hash on first request and keeps it.
 */
#include "engine/l10n/message_lookup.h"

MessageLookup::MessageLookup(const MessageTableSource& source)
    : _source(source), _localeName(QString::fromLatin1(source.localeName)) {}

const QHash<QString, QString>& MessageLookup::messages() const {
  // A separate flag is needed because an empty hash may also be the finished result of a table
  // without entries.
  if (!_built) {
    _messages = _notInlinedMessages();
    _built = true;
  }
  return _messages;
}

QHash<QString, QString> MessageLookup::_notInlinedMessages() const {
  QHash<QString, QString> messages;
  messages.reserve(qsizetype(_source.count));
  for (std::size_t i = 0; i < _source.count; ++i)
    messages.insert(QString::fromLatin1(_source.entries[i].key),
                    QString::fromUtf8(_source.entries[i].text));
  return messages;
}
