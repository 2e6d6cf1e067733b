#pragma once
// The engine's table registry: which locale names have a table, and registering a table with
// the message catalogue.
#include <QString>
#include <QStringList>

class MessageLookup;

class MessagesAll {
public:
  // True when a table is found for `localeName` by the matching rule and is now registered
  // with the catalogue (which is created on the first success); false changes nothing.
  static bool initializeMessages(const QString& localeName);

  // The locale names that have a table, "en" first.
  static QStringList localeNames();

private:
  static const MessageLookup* _findExact(const QString& localeName);
  static bool _messagesExistFor(const QString& localeName);
  static const MessageLookup* _findGeneratedMessagesFor(const QString& localeName);
};
