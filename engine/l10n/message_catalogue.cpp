/*
 * Holds the registered tables and answers text lookups from them, falling back to the default text
 * the caller passes. Getters enter through engineMessage, which reads the current message locale
 * at each call, so a changed locale takes effect at the next text read.
 */
#include "engine/l10n/message_catalogue.h"

#include "engine/l10n/locale_names.h"
#include "engine/l10n/message_locale.h"
#include "engine/l10n/message_lookup.h"

#include <memory>

namespace {
std::unique_ptr<MessageCatalogue>& catalogueSlot() {
  static std::unique_ptr<MessageCatalogue> catalogue;
  return catalogue;
}
}  // namespace

MessageCatalogue* MessageCatalogue::instance() { return catalogueSlot().get(); }

MessageCatalogue& MessageCatalogue::ensure() {
  auto& slot = catalogueSlot();
  if (!slot) slot = std::make_unique<MessageCatalogue>();
  return *slot;
}

bool MessageCatalogue::isRegistered(const QString& localeName) const {
  return _tables.contains(localeName);
}

void MessageCatalogue::registerTable(const QString& localeName, const QString& canonicalName,
                                     const MessageLookup* table) {
  // Only the pointers are stored, so a table must outlive the catalogue.
  _tables.insert(localeName, table);
  _tables.insert(canonicalName, table);
  // A remembered miss for this name would hide the new table.
  if (_hasLastLocale && _lastLocale == localeName) {
    _hasLastLocale = false;
    _lastTable = nullptr;
  }
}

QString MessageCatalogue::lookup(const QString& localeName, const char* key,
                                 const char* defaultText) {
  // Matching a name can take many probes, so it is done only when the locale differs from the last
  // one.
  if (!_hasLastLocale || _lastLocale != localeName) {
    const auto resolved = verifiedLocale(
        localeName, [this](const QString& name) { return _tables.contains(name); });
    // With no match this stores null, and the miss is remembered like a hit.
    _lastTable = _tables.value(resolved.value_or(localeName));
    _lastLocale = localeName;
    _hasLastLocale = true;
  }
  if (_lastTable) {
    const auto& messages = _lastTable->messages();
    auto it = messages.constFind(QLatin1StringView(key));
    if (it != messages.constEnd()) return *it;
  }
  return QString::fromUtf8(defaultText);
}

QString engineMessage(const char* key, const char* defaultText) {
  MessageCatalogue* catalogue = MessageCatalogue::instance();
  if (!catalogue) return QString::fromUtf8(defaultText);
  return catalogue->lookup(currentMessageLocale(), key, defaultText);
}

void resetEngineMessagesForTesting() {
  // Destroys the catalogue, so pointers and references obtained earlier must not be used
  // afterwards.
  catalogueSlot().reset();
  unsetCurrentMessageLocaleForTesting();
}
