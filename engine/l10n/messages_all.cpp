/*
 * Lists the compiled-in tables once, creates a lookup object for a table when it is first needed,
 * and registers it with the catalogue. A requested name is first matched against the known names;
 * the matched name, not the requested one, is what gets registered.
 */
#include "engine/l10n/messages_all.h"

#include "engine/l10n/locale_names.h"
#include "engine/l10n/message_catalogue.h"
#include "engine/l10n/message_lookup.h"

#include <QHash>

#include <memory>

namespace {

// Locale name -> its table, created at first use and kept for the rest of the process. Every
// table is compiled in, so "loading" one never waits.
struct Libraries {
  // Kept beside the hash because a hash has no order and callers get the names in generated order.
  QStringList names;
  QHash<QString, const MessageTableSource*> sources;
  QHash<QString, std::shared_ptr<MessageLookup>> tables;
};

Libraries& _deferredLibraries() {
  static Libraries libraries = [] {
    Libraries l;
    for (const MessageTableSource& source : generatedMessageTables()) {
      const QString name = QString::fromLatin1(source.localeName);
      l.names.append(name);
      // Points into the generated array itself, so that array must stay in place for the whole
      // process.
      l.sources.insert(name, &source);
    }
    return l;
  }();
  return libraries;
}

}  // namespace

QStringList MessagesAll::localeNames() { return _deferredLibraries().names; }

const MessageLookup* MessagesAll::_findExact(const QString& localeName) {
  Libraries& libraries = _deferredLibraries();
  auto table = libraries.tables.constFind(localeName);
  if (table != libraries.tables.constEnd()) return table->get();
  const MessageTableSource* source = libraries.sources.value(localeName);
  if (!source) return nullptr;
  // The stored shared pointer keeps the object alive, so the raw pointer returned stays valid
  // after this function ends.
  auto created = std::make_shared<MessageLookup>(*source);
  libraries.tables.insert(localeName, created);
  return created.get();
}

bool MessagesAll::_messagesExistFor(const QString& localeName) {
  try {
    return _findExact(localeName) != nullptr;
  } catch (...) {
    return false;  // a table that cannot be built counts as missing
  }
}

const MessageLookup* MessagesAll::_findGeneratedMessagesFor(const QString& localeName) {
  const auto actual = verifiedLocale(localeName, &MessagesAll::_messagesExistFor);
  // The match has already created the table, so this second search finds it in the cache.
  return actual ? _findExact(*actual) : nullptr;
}

bool MessagesAll::initializeMessages(const QString& localeName) {
  const Libraries& libraries = _deferredLibraries();
  // Tests the source names only, so a failed match creates neither a table nor the catalogue.
  const auto resolved = verifiedLocale(
      localeName, [&](const QString& name) { return libraries.sources.contains(name); });
  if (!resolved) return false;
  MessageCatalogue& catalogue = MessageCatalogue::ensure();
  // With "de" as the only German table, "de_AT" and "de_CH" both resolve to "de", and the second
  // request skips registration.
  if (!catalogue.isRegistered(*resolved)) {
    const QString canonical = canonicalizedLocale(*resolved);
    if (const MessageLookup* table = _findGeneratedMessagesFor(canonical))
      catalogue.registerTable(*resolved, canonical, table);
  }
  return true;
}
