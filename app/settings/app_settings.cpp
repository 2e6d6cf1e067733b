/*
 * Keeps the settings in memory as one struct and mirrors changes to a key-value store and, for
 * part of them, to a cloud copy. Loading fills a fresh struct from the store, under keys that
 * carry the bound user's id, and then replaces the old struct whole. A typical setter changes the
 * struct, notifies, and queues the store write without waiting for it. Binding a user switches the
 * keys first and then reads everything again. The shared part travels as JSON: cloudMap builds it,
 * mergeCloudMap takes it into memory, and persistAllLocal writes the result to the store.
 */
#include "app/settings/app_settings.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/platform/key_value_store.h"
#include "app/settings/pin_hash.h"
#include "app/settings/pref_values.h"
#include "app/settings/prefs_writer.h"
#include "app/settings/settings_cloud_copy.h"
#include "engine/infra/clock.h"
#include "engine/infra/number_text.h"
#include "engine/infra/detached_task.h"

Q_LOGGING_CATEGORY(lcAppSettings, "AppSettings", QtWarningMsg)

namespace detail_app_settings {

constexpr int64_t snoozeMs = 604'800'000;  // seven days
constexpr int64_t dayMs = 86'400'000;

// Gives a null Json for a missing or empty value and a discarded one for malformed text, since the
// parser is told not to throw. Neither counts as an object or array, so callers need only test for
// the type they expect.
Json readJsonText(const KeyValueStore &store, const QString &key) {
  const std::optional<QString> text = store.value(key);
  if (!text || text->isEmpty()) return Json();
  return Json::parse(text->toStdString(), nullptr, false);
}

// Reads a style stored as a JSON object. Missing text, broken JSON, another JSON type and an
// object that `read` rejects with TextStyleJsonError all end in the fallback, so a damaged style
// cannot stop the rest of the settings from loading.
template <typename T, typename Read>
T readStyle(const KeyValueStore &store, const QString &key, T fallback, Read read) {
  const Json json = readJsonText(store, key);
  if (!json.is_object()) return fallback;
  try {
    return read(json);
  } catch (const TextStyleJsonError &) {
    return fallback;
  }
}

// The mark style that earlier versions wrote by default: bold and nothing else.
bool isEarlierDefaultMark(const MarkStyle &style) {
  return style.bold && !style.italic && !style.underline && !style.color && !style.bg && !style.size &&
         (!style.family || style.family->isEmpty());
}

}  // namespace detail_app_settings

AppSettings::AppSettings(KeyValueStore &store, PrefsWriter &writer, Clock &clock, BackendClient *backend,
                         QObject *parent)
    : QObject(parent), _store(store), _writer(writer), _clock(clock), _backend(backend) {
  // Gives backupReminderDue a sensible starting point before anything is loaded: the days count
  // from construction until readAll puts the stored moment here.
  _values.lastBackupAt = clock.now();
  _cloud = std::make_unique<SettingsCloudCopy>(*this, store, writer, clock, backend);
}

// Defined here because destroying the owned SettingsCloudCopy needs its complete type, which this
// file includes.
AppSettings::~AppSettings() = default;

// Gives each user separate values in the same store: "themeMode" stays as it is while nobody is
// bound and becomes "themeMode_u1" for user "u1". The result depends on _boundUser at the moment
// of the call, so a deferred write must take its key beforehand.
QString AppSettings::userKey(const QString &name) const {
  return _boundUser ? name + QLatin1Char('_') + *_boundUser : name;
}

std::optional<LocaleId> AppSettings::locale() const {
  if (!_values.localeCode) return std::nullopt;
  return LocaleId(*_values.localeCode);
}

// A passphrase counts as set only when salt and blob are both present and not empty; one without
// the other is treated as none.
bool AppSettings::hasBackupPassphrase() const {
  return _values.backupVerifierSalt && !_values.backupVerifierSalt->isEmpty() && _values.backupVerifierBlob &&
         !_values.backupVerifierBlob->isEmpty();
}

// A reminder interval of zero or less turns the reminder off, and a running snooze holds it back
// until the snooze moment itself is reached.
bool AppSettings::backupReminderDue() const {
  if (_values.backupReminderDays <= 0) return false;
  const UtcTime now = _clock.now();
  if (_values.backupSnoozeUntil && now < *_values.backupSnoozeUntil) return false;
  // Integer division counts whole days only. With an interval of 7, a backup made 601,200,000 ms
  // ago (6 days and 23 hours) gives 6 and is not due; at 604,800,000 ms it gives 7 and is.
  const int64_t days = (now.millis() - _values.lastBackupAt.millis()) / detail_app_settings::dayMs;
  return days >= _values.backupReminderDays;
}

std::optional<double> AppSettings::sidebarSectionHeight(const QString &section) const {
  auto it = _values.sidebarSectionHeights.constFind(section);
  if (it == _values.sidebarSectionHeights.constEnd()) return std::nullopt;
  return *it;
}

// --- Reading ----------------------------------------------------------------------------------

void AppSettings::readAll() {
  using namespace detail_app_settings;
  // Everything is read into a new struct, and _values is replaced only at the end. A key that is
  // absent for this user therefore falls back to its default and never keeps the value of the user
  // bound before.
  const SettingsValues defaults;
  SettingsValues v;
  auto key = [this](const char *name) { return userKey(QString::fromLatin1(name)); };
  // An absent key takes the default, while a stored false or 0 is kept, because value_or looks
  // only at whether there is a value.
  auto boolOr = [&](const char *name, bool fallback) { return prefBool(_store, key(name)).value_or(fallback); };
  auto intOr = [&](const char *name, int fallback) {
    return static_cast<int>(prefInt(_store, key(name)).value_or(fallback));
  };

  v.strikethroughDone = boolOr("strikethroughDone", defaults.strikethroughDone);
  v.dimChecked = boolOr("dimChecked", defaults.dimChecked);
  v.sinkCheckedTodos = boolOr("sinkCheckedTodos", defaults.sinkCheckedTodos);
  v.copyBeforeClearChecked = boolOr("copyBeforeClearChecked", defaults.copyBeforeClearChecked);
  v.copyCheckedOnly = boolOr("copyCheckedOnly", defaults.copyCheckedOnly);
  v.rootSort = NoteSort::parse(prefString(_store, key("rootSort")).value_or(QString()));
  v.showDotNotes = boolOr("showDotNotes", defaults.showDotNotes);
  v.localeCode = prefString(_store, key("localeCode"));
  v.appLockEnabled = boolOr("appLockEnabled", defaults.appLockEnabled);
  v.idleLockMinutes = intOr("idleLockMinutes", defaults.idleLockMinutes);
  v.vaultIdleLockMinutes = intOr("vaultIdleLockMinutes", defaults.vaultIdleLockMinutes);
  v.pinClearPending = boolOr("pinClearPending", defaults.pinClearPending);
  v.appLockPinHash = prefString(_store, key("appLockPinHash"));
  v.backupVerifierSalt = prefString(_store, key("backupVerifierSalt"));
  v.backupVerifierBlob = prefString(_store, key("backupVerifierBlob"));
  // Duplicates are dropped while the order is kept. toggleSidebarSection relies on this: it
  // removes a single occurrence, so a section listed twice would stay collapsed after being
  // opened.
  if (auto sections = prefStringList(_store, key("collapsedSidebarSections"))) {
    for (const QString &section : *sections)
      if (!v.collapsedSidebarSections.contains(section)) v.collapsedSidebarSections.append(section);
  }
  v.notesColumnWidth = prefDouble(_store, key("notesColumnWidth"));
  v.sidebarWidth = prefDouble(_store, key("sidebarWidth"));
  const Json heights = readJsonText(_store, key("sidebarSectionHeights"));
  // Takes only numbers above zero. Any other entry is left out by itself, so one bad height does
  // not cost the user the others.
  if (heights.is_object()) {
    for (auto it = heights.begin(); it != heights.end(); ++it)
      if (it->is_number() && it->get<double>() > 0) v.sidebarSectionHeights.insert(fromStd(it.key()), it->get<double>());
  }
  v.alwaysOnTop = boolOr("alwaysOnTop", defaults.alwaysOnTop);
  v.formatBarPinned = boolOr("formatBarPinned", defaults.formatBarPinned);
  v.notesColumnVisible = boolOr("notesColumnVisible", defaults.notesColumnVisible);
  v.showExternalImages = boolOr("showExternalImages", defaults.showExternalImages);
  v.attachmentPreview = attachmentPreviewFromName(prefString(_store, key("attachmentPreview")));
  v.locationMap = boolOr("locationMap", defaults.locationMap);
  v.exportParts = prefStringList(_store, key("exportParts")).value_or(defaults.exportParts);
  v.backupReminderDays = intOr("backupReminderDays", defaults.backupReminderDays);
  if (auto millis = prefInt(_store, key("lastBackupAt"))) {
    v.lastBackupAt = UtcTime::fromMillis(*millis);
  } else {
    // The reminder counts from the first run.
    v.lastBackupAt = _clock.now();
    // The moment is also stored, otherwise the next start would find no value again, begin at its
    // own time, and the reminder would never get closer.
    const int64_t now = v.lastBackupAt.millis();
    queueWrite(QStringLiteral("lastBackupAt"),
               [now](KeyValueStore &store, const QString &k) { setPrefInt(store, k, now); });
  }
  if (auto millis = prefInt(_store, key("backupSnoozeUntil"))) v.backupSnoozeUntil = UtcTime::fromMillis(*millis);
  // A mode name that the lookup does not know ends in light, and an unknown palette name below
  // ends in kantoor, so the struct holds a usable value whatever the store contains.
  v.themeMode = themeModeFromName(prefString(_store, key("themeMode")).value_or(QString())).value_or(ThemeMode::light);
  v.appTheme = appPaletteFromName(prefString(_store, key("appTheme")).value_or(QString())).value_or(AppPalette::kantoor);
  v.lastNoteId = prefString(_store, key("lastNoteId"));
  const Json tabs = readJsonText(_store, key("openTabs"));
  // The list is accepted or refused as a whole: one element that is not an object leaves the tabs
  // at their default. An empty array passes, since all_of is true when there is nothing to test.
  if (tabs.is_array() && std::all_of(tabs.begin(), tabs.end(), [](const Json &tab) { return tab.is_object(); }))
    v.openTabs = tabs;
  v.activeTabId = prefString(_store, key("activeTabId"));
  v.reopenPinnedTabs = boolOr("reopenPinnedTabs", defaults.reopenPinnedTabs);
  v.reopenOtherTabs = boolOr("reopenOtherTabs", defaults.reopenOtherTabs);
  v.headingStyles = readStyle(_store, key("headingStyles"), HeadingStyles(), HeadingStyles::fromJson);
  v.linkStyle = readStyle(_store, key("linkStyle"), HeadingStyle(), HeadingStyle::fromJson);
  v.noteLinkStyle = readStyle(_store, key("noteLinkStyle"), HeadingStyle(), HeadingStyle::fromJson);
  v.markStyle = readStyle(_store, key("markStyle"), MarkStyle::settingsDefault(), MarkStyle::fromJson);
  if (prefBool(_store, key("markDefaultsV2")) != true) {
    if (isEarlierDefaultMark(v.markStyle)) v.markStyle = MarkStyle::settingsDefault();
    writeBool(QStringLiteral("markDefaultsV2"), true);
  }
  _values = std::move(v);
}

// Reads under the keys of whoever is bound at that moment and then notifies once for the whole
// set. It never suspends, so the values are in place when the task is done.
QCoro::Task<> AppSettings::load() {
  readAll();
  notify();
  co_return;
}

// Switches the settings to another user, or to the signed-out set for nullopt. Binding the same
// user again returns at once, without reading or notifying.
QCoro::Task<> AppSettings::bindUser(std::optional<QString> userId) {
  if (userId == _boundUser) co_return;
  // Both must be taken before the switch: readAll overwrites the mode on screen, and whether it
  // was chosen while signed out can only be told while _boundUser still has its old value.
  const ThemeMode shownMode = _values.themeMode;
  const bool chosenSignedOut = !_boundUser && _themeModeChosenSignedOut;
  // Set before readAll, because userKey builds each key from it. In the other order the new user
  // would get the previous user's values.
  _boundUser = userId;
  readAll();
  if (userId) {
    // These two steps come after readAll, since they look at what this user already has, and
    // before notify, so the views hear of the final theme mode in one go.
    adoptSignupLanguage();
    keepSignedOutThemeMode(shownMode, chosenSignedOut);
  }
  notify();
  _cloud->bind(userId);
  co_return;
}

// Takes the language from the sign-up metadata when this user has none stored. Without a backend
// or a signed-in user there is no metadata and nothing changes. Going through setLocale makes the
// choice stored and shared like one made by hand.
void AppSettings::adoptSignupLanguage() {
  if (!_backend) return;
  std::optional<Json> metadata;
  if (std::optional<AuthUser> user = _backend->auth().currentUser()) metadata = user->userMetadata;
  if (std::optional<QString> code = signupLanguageToAdopt(metadata, _values.localeCode.has_value()))
    setLocale(LocaleId(*code));
}

void AppSettings::keepSignedOutThemeMode(ThemeMode shown, bool chosenSignedOut) {
  // The signed-out choice counts for one sign-in only. Left set, it would override the stored mode
  // of the next user who signs in.
  _themeModeChosenSignedOut = false;
  // Light or dark is the device's: what the person chose on the sign-in screens, or what this
  // device showed there for an account that has no mode of its own here yet, stays after the
  // sign-in instead of turning back to the default.
  const bool ownMode = prefString(_store, userKey(QStringLiteral("themeMode"))).has_value();
  // The account's stored mode wins unless the person picked one while signed out. With "dark"
  // stored and light merely shown, dark stays; after an explicit choice of light, light is kept
  // and written under the user's key.
  if (ownMode && !chosenSignedOut) return;
  _values.themeMode = shown;
  const QString name = themeModeName(shown);
  queueWrite(QStringLiteral("themeMode"), [name](KeyValueStore &s, const QString &k) { s.setValue(k, name); });
}

// Returns a language only when the person has not chosen one and the metadata says onboarding is
// unfinished.
std::optional<QString> signupLanguageToAdopt(const std::optional<Json> &userMetadata, bool languageChosen) {
  if (languageChosen || !userMetadata || !userMetadata->is_object()) return std::nullopt;
  auto onboarded = userMetadata->find("onboarded");
  // Only an explicit boolean false goes on. A missing field, another type such as the text
  // "false", and true all mean that nothing is adopted.
  if (onboarded == userMetadata->end() || !onboarded->is_boolean() || onboarded->get<bool>()) return std::nullopt;
  const QString lang = jsonString(*userMetadata, "lang").trimmed();
  static const QStringList supported{QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("es"),
                                     QStringLiteral("fr"), QStringLiteral("it"), QStringLiteral("nl"),
                                     QStringLiteral("pt")};
  // Surrounding spaces were trimmed, but the comparison is case-sensitive: " nl " gives "nl",
  // while "NL" and "nl-BE" are refused.
  if (lang.isEmpty() || !supported.contains(lang)) return std::nullopt;
  return lang;
}

// --- Writing ----------------------------------------------------------------------------------

void AppSettings::queueWrite(const QString &name, std::function<void(KeyValueStore &, const QString &)> write) {
  // The key is made now: a user bound later must not receive this value.
  runDetached(_writer.write([key = userKey(name), write = std::move(write)](KeyValueStore &store) { write(store, key); }),
              lcAppSettings(), QStringLiteral("AppSettings: schrijven"));
}

void AppSettings::writeBool(const QString &name, bool value) {
  queueWrite(name, [value](KeyValueStore &store, const QString &key) { setPrefBool(store, key, value); });
}

void AppSettings::writeInt(const QString &name, int value) {
  queueWrite(name, [value](KeyValueStore &store, const QString &key) { setPrefInt(store, key, value); });
}

void AppSettings::writeOptionalString(const QString &name, const std::optional<QString> &value) {
  queueWrite(name, [value](KeyValueStore &store, const QString &key) { setPrefOptionalString(store, key, value); });
}

void AppSettings::writeJson(const QString &name, const Json &value) {
  // Turned into text before queueing, so the write holds this version of the value even if the
  // settings change again before it runs.
  const QString text = fromStd(value.dump());
  queueWrite(name, [text](KeyValueStore &store, const QString &key) { store.setValue(key, text); });
}

// cloudMap reads _values, so a caller assigns its new value before calling this.
void AppSettings::syncToCloud() { _cloud->localChange(); }

// Shared core of the plain setters: assigns one field through a member pointer and notifies. With
// `onlyWhenChanged`, an equal value returns false without notifying, which callers use to skip the
// store write and the cloud as well.
template <typename T>
bool AppSettings::changeValue(T SettingsValues::*field, const T &value, bool onlyWhenChanged) {
  if (onlyWhenChanged && _values.*field == value) return false;
  _values.*field = value;
  notify();
  return true;
}

void AppSettings::setThemeMode(ThemeMode mode) {
  if (changeValue(&SettingsValues::themeMode, mode, true)) {
    // Remembered only while nobody is bound; bindUser reads it at the next sign-in to decide
    // whether this mode outranks the one stored for the account. The mode is not part of cloudMap,
    // so there is no cloud sync here.
    if (!_boundUser) _themeModeChosenSignedOut = true;
    const QString name = themeModeName(mode);
    queueWrite(QStringLiteral("themeMode"), [name](KeyValueStore &s, const QString &k) { s.setValue(k, name); });
  }
}

void AppSettings::setAppTheme(AppPalette palette) {
  if (!changeValue(&SettingsValues::appTheme, palette, true)) return;
  syncToCloud();
  const QString name = appPaletteName(palette);
  queueWrite(QStringLiteral("appTheme"), [name](KeyValueStore &s, const QString &k) { s.setValue(k, name); });
}

// Changes one on/off setting, and does nothing at all when the value is the same. `field` and
// `name` must belong together: the field is what the app reads now, and the name is the key from
// which readAll fills that field at the next start.
void AppSettings::setFlag(bool SettingsValues::*field, const QString &name, bool value, bool cloud) {
  if (!changeValue(field, value, true)) return;
  if (cloud) syncToCloud();
  writeBool(name, value);
}

// The flags that pass false for `cloud` stay on this device and do not appear in cloudMap.
void AppSettings::setAppLockEnabled(bool v) { setFlag(&SettingsValues::appLockEnabled, QStringLiteral("appLockEnabled"), v, false); }
void AppSettings::setFormatBarPinned(bool v) { setFlag(&SettingsValues::formatBarPinned, QStringLiteral("formatBarPinned"), v, false); }
void AppSettings::setShowExternalImages(bool v) { setFlag(&SettingsValues::showExternalImages, QStringLiteral("showExternalImages"), v, false); }
void AppSettings::setLocationMap(bool v) { setFlag(&SettingsValues::locationMap, QStringLiteral("locationMap"), v, false); }
void AppSettings::setReopenPinnedTabs(bool v) { setFlag(&SettingsValues::reopenPinnedTabs, QStringLiteral("reopenPinnedTabs"), v, false); }
void AppSettings::setReopenOtherTabs(bool v) { setFlag(&SettingsValues::reopenOtherTabs, QStringLiteral("reopenOtherTabs"), v, false); }
void AppSettings::setNotesColumnVisible(bool v) { setFlag(&SettingsValues::notesColumnVisible, QStringLiteral("notesColumnVisible"), v, false); }
void AppSettings::setAlwaysOnTop(bool v) { setFlag(&SettingsValues::alwaysOnTop, QStringLiteral("alwaysOnTop"), v, false); }
// These pass true and are shared. A flag that moves to this group also needs an entry in both
// cloudMap and mergeCloudMap, or the sync would run without carrying its value.
void AppSettings::setStrikethroughDone(bool v) { setFlag(&SettingsValues::strikethroughDone, QStringLiteral("strikethroughDone"), v, true); }
void AppSettings::setDimChecked(bool v) { setFlag(&SettingsValues::dimChecked, QStringLiteral("dimChecked"), v, true); }
void AppSettings::setSinkCheckedTodos(bool v) { setFlag(&SettingsValues::sinkCheckedTodos, QStringLiteral("sinkCheckedTodos"), v, true); }
void AppSettings::setCopyBeforeClearChecked(bool v) { setFlag(&SettingsValues::copyBeforeClearChecked, QStringLiteral("copyBeforeClearChecked"), v, true); }
void AppSettings::setCopyCheckedOnly(bool v) { setFlag(&SettingsValues::copyCheckedOnly, QStringLiteral("copyCheckedOnly"), v, true); }
void AppSettings::setShowDotNotes(bool v) { setFlag(&SettingsValues::showDotNotes, QStringLiteral("showDotNotes"), v, true); }

void AppSettings::setIdleLockMinutes(int minutes) {
  if (changeValue(&SettingsValues::idleLockMinutes, minutes, true)) writeInt(QStringLiteral("idleLockMinutes"), minutes);
}

void AppSettings::setVaultIdleLockMinutes(int minutes) {
  if (changeValue(&SettingsValues::vaultIdleLockMinutes, minutes, true))
    writeInt(QStringLiteral("vaultIdleLockMinutes"), minutes);
}

void AppSettings::setAttachmentPreview(AttachmentPreviewMode mode) {
  if (!changeValue(&SettingsValues::attachmentPreview, mode, true)) return;
  const QString name = attachmentPreviewName(mode);
  queueWrite(QStringLiteral("attachmentPreview"), [name](KeyValueStore &s, const QString &k) { s.setValue(k, name); });
}

void AppSettings::setNotesColumnWidth(std::optional<double> width) {
  if (!changeValue(&SettingsValues::notesColumnWidth, width, true)) return;
  queueWrite(QStringLiteral("notesColumnWidth"),
             [width](KeyValueStore &s, const QString &k) { setPrefOptionalDouble(s, k, width); });
}

void AppSettings::setSidebarWidth(std::optional<double> width) {
  if (!changeValue(&SettingsValues::sidebarWidth, width, true)) return;
  queueWrite(QStringLiteral("sidebarWidth"),
             [width](KeyValueStore &s, const QString &k) { setPrefOptionalDouble(s, k, width); });
}

void AppSettings::setRootSort(NoteSort sort) {
  // Compared by hand, with the same effect as changeValue: an unchanged order causes no
  // notification, sync or write.
  if (_values.rootSort == sort) return;
  _values.rootSort = sort;
  notify();
  syncToCloud();
  const QString name = sort.name();
  queueWrite(QStringLiteral("rootSort"), [name](KeyValueStore &s, const QString &k) { s.setValue(k, name); });
}

void AppSettings::setLocale(const std::optional<LocaleId> &locale) {
  std::optional<QString> code;
  // An empty language code counts as no choice. The code is made canonical before the comparison,
  // so another spelling of the current language is not seen as a change.
  if (locale && !locale->languageCode().isEmpty()) code = canonicalLanguageCode(locale->languageCode());
  if (!changeValue(&SettingsValues::localeCode, code, true)) return;
  syncToCloud();
  writeOptionalString(QStringLiteral("localeCode"), code);
}

void AppSettings::setBackupReminderDays(int days) {
  // Passing false means that saving the same number again still notifies and is still written. A
  // value of zero or less switches the reminder off in backupReminderDue.
  changeValue(&SettingsValues::backupReminderDays, days, false);
  writeInt(QStringLiteral("backupReminderDays"), days);
}

void AppSettings::clearBackupPassphrase() {
  _values.backupVerifierSalt.reset();
  _values.backupVerifierBlob.reset();
  notify();
  syncToCloud();
  writeOptionalString(QStringLiteral("backupVerifierSalt"), std::nullopt);
  writeOptionalString(QStringLiteral("backupVerifierBlob"), std::nullopt);
}

// Salt and blob are both replaced before notify, so a listener never sees a new salt next to an
// old blob.
void AppSettings::setBackupVerifier(const QString &salt, const QString &blob) {
  _values.backupVerifierSalt = salt;
  _values.backupVerifierBlob = blob;
  notify();
  syncToCloud();
  writeOptionalString(QStringLiteral("backupVerifierSalt"), salt);
  writeOptionalString(QStringLiteral("backupVerifierBlob"), blob);
}

void AppSettings::markBackupMade() {
  _values.lastBackupAt = _clock.now();
  // A new backup ends a running snooze; the reminder then depends only on the days since this
  // moment.
  _values.backupSnoozeUntil.reset();
  notify();
  const int64_t millis = _values.lastBackupAt.millis();
  queueWrite(QStringLiteral("lastBackupAt"), [millis](KeyValueStore &s, const QString &k) { setPrefInt(s, k, millis); });
  writeOptionalString(QStringLiteral("backupSnoozeUntil"), std::nullopt);
}

void AppSettings::snoozeBackupReminder() {
  // The snooze runs from now, not from the last backup, whose day count goes on meanwhile. With an
  // interval of 7 days, a reminder snoozed on day 9 is due again on day 16 if no backup is made.
  _values.backupSnoozeUntil = _clock.now().addMillis(detail_app_settings::snoozeMs);
  notify();
  const int64_t millis = _values.backupSnoozeUntil->millis();
  queueWrite(QStringLiteral("backupSnoozeUntil"),
             [millis](KeyValueStore &s, const QString &k) { setPrefInt(s, k, millis); });
}

void AppSettings::toggleSidebarSection(const QString &section) {
  // removeOne reports whether the section was in the list. If it was, the section is now open; if
  // not, it is added as collapsed.
  if (!_values.collapsedSidebarSections.removeOne(section)) _values.collapsedSidebarSections.append(section);
  notify();
  const QStringList sections = _values.collapsedSidebarSections;
  queueWrite(QStringLiteral("collapsedSidebarSections"),
             [sections](KeyValueStore &s, const QString &k) { setPrefStringList(s, k, sections); });
}

void AppSettings::setSidebarSectionHeight(const QString &section, std::optional<double> height) {
  if (height) {
    _values.sidebarSectionHeights.insert(section, *height);
  } else if (_values.sidebarSectionHeights.remove(section) == 0) {
    return;
  }
  notify();
  // All heights live under one key as a single object, so each change writes the complete map
  // again.
  Json map = Json::object();
  for (auto it = _values.sidebarSectionHeights.cbegin(); it != _values.sidebarSectionHeights.cend(); ++it)
    map[toStd(it.key())] = it.value();
  writeJson(QStringLiteral("sidebarSectionHeights"), map);
}

void AppSettings::setExportParts(const QStringList &parts) {
  _values.exportParts = parts;
  queueWrite(QStringLiteral("exportParts"), [parts](KeyValueStore &s, const QString &k) { setPrefStringList(s, k, parts); });
}

// Remembers the tabs for the next start without calling notify. Anything that is not an array is
// kept as an empty one, so both _values and the store hold an array.
void AppSettings::setOpenTabs(const Json &tabs, const std::optional<QString> &activeNoteId) {
  _values.openTabs = tabs.is_array() ? tabs : Json::array();
  _values.activeTabId = activeNoteId;
  writeJson(QStringLiteral("openTabs"), _values.openTabs);
  writeOptionalString(QStringLiteral("activeTabId"), activeNoteId);
}

void AppSettings::setLastNoteId(const QString &noteId) {
  if (_values.lastNoteId == noteId) return;
  _values.lastNoteId = noteId;
  writeOptionalString(QStringLiteral("lastNoteId"), noteId);
}

void AppSettings::setPinClearPending(bool pending) {
  _values.pinClearPending = pending;
  writeBool(QStringLiteral("pinClearPending"), pending);
}

// --- PIN --------------------------------------------------------------------------------------

QCoro::Task<> AppSettings::setPin(QString pin) {
  // Hashing runs on a pool thread, so the calling thread is not held up. The store write and the
  // rest of this method wait on the same future, so the PIN is hashed once and both get the same
  // text.
  QFuture<QString> hashing = QtConcurrent::run([pin] { return hashPinEncoded(pin); });
  // The write takes its place in the chain now and waits there for the hash.
  runDetached(_writer.run([hashing, key = userKey(QStringLiteral("appLockPinHash"))](KeyValueStore &store) -> QCoro::Task<> {
    QFuture<QString> result = hashing;
    const QString hash = co_await result;
    store.setValue(key, hash);
  }),
              lcAppSettings(), QStringLiteral("AppSettings: pincode schrijven"));
  // The object may be destroyed while the hash is awaited. The guarded pointer shows this, and
  // _values must not be touched before it has been checked.
  QPointer<AppSettings> self = this;
  QFuture<QString> result = hashing;
  const QString hash = co_await result;
  if (!self) co_return;
  _values.appLockPinHash = hash;
  notify();
  syncToCloud();
}

// Compares an entered PIN with the stored hash on a pool thread. No stored hash, or an empty one,
// gives false and not a match.
QCoro::Task<bool> AppSettings::verifyPin(QString pin) {
  const std::optional<QString> stored = _values.appLockPinHash;
  if (!stored || stored->isEmpty()) co_return false;
  const QString storedHash = *stored;
  QFuture<bool> checking = QtConcurrent::run([storedHash, pin] { return verifyPinEncoded(storedHash, pin); });
  QPointer<AppSettings> self = this;
  const bool matches = co_await checking;
  if (!self || !matches) co_return matches;
  // Only now is a PIN known that fits the old hash, so this is the moment to hash it again through
  // setPin. The second test skips that if the PIN was changed or cleared during the wait, which
  // would otherwise bring the old PIN back.
  if (isLegacyPinHash(storedHash) && _values.appLockPinHash == storedHash) {
    auto upgrade = setPin(pin);
    co_await std::move(upgrade);
  }
  co_return true;
}

void AppSettings::clearPin() {
  _values.appLockPinHash.reset();
  notify();
  syncToCloud();
  writeOptionalString(QStringLiteral("appLockPinHash"), std::nullopt);
}

// --- Styles -----------------------------------------------------------------------------------

void AppSettings::setHeadingStyles(const HeadingStyles &styles) {
  _values.headingStyles = styles;
  notify();
  writeJson(QStringLiteral("headingStyles"), styles.toJson());
  syncToCloud();
}

// Either link setter writes both link styles, so the two keys in the store are brought up to date
// together.
void AppSettings::setLinkStyle(const HeadingStyle &style) {
  _values.linkStyle = style;
  notify();
  writeJson(QStringLiteral("linkStyle"), _values.linkStyle.toJson());
  writeJson(QStringLiteral("noteLinkStyle"), _values.noteLinkStyle.toJson());
  syncToCloud();
}

void AppSettings::setNoteLinkStyle(const HeadingStyle &style) {
  _values.noteLinkStyle = style;
  notify();
  writeJson(QStringLiteral("linkStyle"), _values.linkStyle.toJson());
  writeJson(QStringLiteral("noteLinkStyle"), _values.noteLinkStyle.toJson());
  syncToCloud();
}

void AppSettings::setMarkStyle(const MarkStyle &style) {
  _values.markStyle = style;
  notify();
  writeJson(QStringLiteral("markStyle"), style.toJson());
  syncToCloud();
}

// --- Cloud copy -------------------------------------------------------------------------------

namespace detail_app_settings {

// Absence is sent as null, not left out. mergeCloudMap clears a text on null but leaves it alone
// when its key is missing, so a removed PIN or passphrase is removed on the other side too.
Json optionalText(const std::optional<QString> &value) { return value ? Json(toStd(*value)) : Json(); }

// Thrown inside mergeCloudMap when a value has the wrong type. `each` catches it there, so it ends
// that one key and never reaches the caller.
class SkippedKey : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace detail_app_settings

// Builds the shared settings from memory. The key names are a contract with mergeCloudMap and may
// differ from the store's: the PIN hash is "pinHash" here and "appLockPinHash" there.
Json AppSettings::cloudMap() const {
  using detail_app_settings::optionalText;
  Json map = Json::object();
  map["strikethroughDone"] = _values.strikethroughDone;
  map["dimChecked"] = _values.dimChecked;
  map["sinkCheckedTodos"] = _values.sinkCheckedTodos;
  map["copyBeforeClearChecked"] = _values.copyBeforeClearChecked;
  map["copyCheckedOnly"] = _values.copyCheckedOnly;
  map["rootSort"] = toStd(_values.rootSort.name());
  map["showDotNotes"] = _values.showDotNotes;
  map["localeCode"] = optionalText(_values.localeCode);
  map["appTheme"] = toStd(appPaletteName(_values.appTheme));
  map["pinHash"] = optionalText(_values.appLockPinHash);
  map["backupVerifierSalt"] = optionalText(_values.backupVerifierSalt);
  map["backupVerifierBlob"] = optionalText(_values.backupVerifierBlob);
  map["headingStyles"] = _values.headingStyles.toJson();
  map["linkStyle"] = _values.linkStyle.toJson();
  map["noteLinkStyle"] = _values.noteLinkStyle.toJson();
  map["markStyle"] = _values.markStyle.toJson();
  return map;
}

// Takes shared settings into memory only; it neither notifies nor writes to the store. Keys
// missing from the map keep their current value. The result is true as soon as one key was handled
// without an exception, even if its null or unusable value was ignored.
bool AppSettings::mergeCloudMap(const Json &settings) {
  if (!settings.is_object()) return false;
  bool applied = false;
  auto each = [&](const char *key, const std::function<void(const Json &)> &apply) {
    auto it = settings.find(key);
    if (it == settings.end()) return;
    try {
      apply(*it);
      // Reached only when `apply` did not throw, so a map with nothing but rejected keys gives
      // false.
      applied = true;
    } catch (const std::exception &) {
      // One bad key must not leave memory, disk and views disagreeing: skip it, apply the rest.
      qCWarning(lcAppSettings).noquote() << QStringLiteral("AppSettings: cloudwaarde overgeslagen: ") +
                                                QString::fromLatin1(key);
    }
  };
  auto flag = [&](const char *key, bool SettingsValues::*field) {
    each(key, [&, field](const Json &value) {
      // For a flag null means "no opinion" and keeps the current value, unlike a text, which null
      // clears. A number such as 1 is not taken as true but skipped with a warning.
      if (value.is_null()) return;
      if (!value.is_boolean()) throw detail_app_settings::SkippedKey(key);
      _values.*field = value.get<bool>();
    });
  };
  auto text = [&](const char *key, std::optional<QString> SettingsValues::*field) {
    each(key, [&, field](const Json &value) {
      if (value.is_null()) _values.*field = std::nullopt;
      else if (value.is_string()) _values.*field = fromStd(value.get<std::string>());
      else throw detail_app_settings::SkippedKey(key);
    });
  };
  flag("strikethroughDone", &SettingsValues::strikethroughDone);
  flag("dimChecked", &SettingsValues::dimChecked);
  flag("sinkCheckedTodos", &SettingsValues::sinkCheckedTodos);
  flag("copyBeforeClearChecked", &SettingsValues::copyBeforeClearChecked);
  flag("copyCheckedOnly", &SettingsValues::copyCheckedOnly);
  each("rootSort", [&](const Json &value) {
    if (value.is_null()) return;
    if (!value.is_string()) throw detail_app_settings::SkippedKey("rootSort");
    _values.rootSort = NoteSort::parse(fromStd(value.get<std::string>()));
  });
  flag("showDotNotes", &SettingsValues::showDotNotes);
  text("localeCode", &SettingsValues::localeCode);
  each("appTheme", [&](const Json &value) {
    if (value.is_null()) return;
    if (!value.is_string()) throw detail_app_settings::SkippedKey("appTheme");
    // An unknown palette name keeps the current palette and logs nothing.
    if (auto palette = appPaletteFromName(fromStd(value.get<std::string>()))) _values.appTheme = *palette;
  });
  text("pinHash", &SettingsValues::appLockPinHash);
  text("backupVerifierSalt", &SettingsValues::backupVerifierSalt);
  text("backupVerifierBlob", &SettingsValues::backupVerifierBlob);
  each("headingStyles", [&](const Json &value) {
    // The style is parsed completely before it is assigned, so a parse that throws leaves the old
    // style whole. A value that is not an object is passed over quietly.
    if (value.is_object()) _values.headingStyles = HeadingStyles::fromJson(value);
  });
  each("linkStyle", [&](const Json &value) {
    if (value.is_object()) _values.linkStyle = HeadingStyle::fromJson(value);
  });
  each("noteLinkStyle", [&](const Json &value) {
    if (value.is_object()) _values.noteLinkStyle = HeadingStyle::fromJson(value);
  });
  each("markStyle", [&](const Json &value) {
    if (value.is_object()) _values.markStyle = MarkStyle::fromJson(value);
  });
  return applied;
}

// Writes a large part of the settings in one queued step, including everything mergeCloudMap can
// change. It also covers some device-only values, but not the theme mode, the tabs, the column
// widths or the backup times.
void AppSettings::persistAllLocal() {
  // Values and keys are both copied now. A later change or another bound user cannot mix into this
  // write.
  const SettingsValues v = _values;
  auto key = [this](const char *name) { return userKey(QString::fromLatin1(name)); };
  struct Keys {
    QString strikethroughDone, dimChecked, sinkCheckedTodos, copyBeforeClearChecked, copyCheckedOnly, rootSort,
        showDotNotes, appTheme, localeCode, collapsedSidebarSections, alwaysOnTop, formatBarPinned,
        notesColumnVisible, appLockEnabled, idleLockMinutes, vaultIdleLockMinutes, pinClearPending, appLockPinHash,
        backupVerifierSalt, backupVerifierBlob, headingStyles, linkStyle, noteLinkStyle, markStyle;
  };
  // Filled by position, and every member is a QString, so the order must match the declaration
  // exactly. Two swapped names would still compile and store settings under each other's keys.
  const Keys k{key("strikethroughDone"), key("dimChecked"), key("sinkCheckedTodos"), key("copyBeforeClearChecked"),
               key("copyCheckedOnly"), key("rootSort"), key("showDotNotes"), key("appTheme"), key("localeCode"),
               key("collapsedSidebarSections"), key("alwaysOnTop"), key("formatBarPinned"),
               key("notesColumnVisible"), key("appLockEnabled"), key("idleLockMinutes"),
               key("vaultIdleLockMinutes"), key("pinClearPending"), key("appLockPinHash"),
               key("backupVerifierSalt"), key("backupVerifierBlob"), key("headingStyles"), key("linkStyle"),
               key("noteLinkStyle"), key("markStyle")};
  // Each value must be stored in the same form as its own setter uses, because readAll reads both
  // through the same code: names for the sort order and palette, JSON text for the styles.
  runDetached(_writer.write([v, k](KeyValueStore &s) {
    setPrefBool(s, k.strikethroughDone, v.strikethroughDone);
    setPrefBool(s, k.dimChecked, v.dimChecked);
    setPrefBool(s, k.sinkCheckedTodos, v.sinkCheckedTodos);
    setPrefBool(s, k.copyBeforeClearChecked, v.copyBeforeClearChecked);
    setPrefBool(s, k.copyCheckedOnly, v.copyCheckedOnly);
    s.setValue(k.rootSort, v.rootSort.name());
    setPrefBool(s, k.showDotNotes, v.showDotNotes);
    s.setValue(k.appTheme, appPaletteName(v.appTheme));
    setPrefOptionalString(s, k.localeCode, v.localeCode);
    setPrefStringList(s, k.collapsedSidebarSections, v.collapsedSidebarSections);
    setPrefBool(s, k.alwaysOnTop, v.alwaysOnTop);
    setPrefBool(s, k.formatBarPinned, v.formatBarPinned);
    setPrefBool(s, k.notesColumnVisible, v.notesColumnVisible);
    setPrefBool(s, k.appLockEnabled, v.appLockEnabled);
    setPrefInt(s, k.idleLockMinutes, v.idleLockMinutes);
    setPrefInt(s, k.vaultIdleLockMinutes, v.vaultIdleLockMinutes);
    setPrefBool(s, k.pinClearPending, v.pinClearPending);
    setPrefOptionalString(s, k.appLockPinHash, v.appLockPinHash);
    setPrefOptionalString(s, k.backupVerifierSalt, v.backupVerifierSalt);
    setPrefOptionalString(s, k.backupVerifierBlob, v.backupVerifierBlob);
    s.setValue(k.headingStyles, fromStd(v.headingStyles.toJson().dump()));
    s.setValue(k.linkStyle, fromStd(v.linkStyle.toJson().dump()));
    s.setValue(k.noteLinkStyle, fromStd(v.noteLinkStyle.toJson().dump()));
    s.setValue(k.markStyle, fromStd(v.markStyle.toJson().dump()));
  }), lcAppSettings(), QStringLiteral("AppSettings: alles schrijven"));
}
