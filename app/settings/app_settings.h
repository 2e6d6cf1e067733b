#pragma once
// The one object that holds the user's preferences for the whole process. Views read `values()`
// and call the setters; every change notifies `changed()` once. Values live in the key-value
// store, one key per setting, under per-user keys while a user is bound ("name_<user>") and under
// the bare names while nobody is (the device-level keys of the sign-in screens). Sixteen of them
// also travel to the backend (SettingsCloudCopy).
//
// Setters change the value in memory at once and queue their write on the one PrefsWriter chain
// without waiting for it. Setters marked "only when changed" do nothing for the current value.
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/settings/settings_values.h"
#include "engine/l10n/locale_id.h"

class BackendClient;
class Clock;
class KeyValueStore;
class PrefsWriter;
class SettingsCloudCopy;

class AppSettings : public QObject {
  Q_OBJECT
 public:
  // `backend` may be null (no cloud copy, no sign-up language).
  AppSettings(KeyValueStore &store, PrefsWriter &writer, Clock &clock, BackendClient *backend,
              QObject *parent = nullptr);
  ~AppSettings() override;

  const SettingsValues &values() const { return _values; }
  const std::optional<QString> &boundUser() const { return _boundUser; }
  // The store key of a setting: the name, followed by "_" and the bound user's identifier.
  QString userKey(const QString &name) const;

  // A locale of `localeCode`'s language; none while the system language is followed.
  std::optional<LocaleId> locale() const;
  bool hasPin() const { return _values.appLockPinHash && !_values.appLockPinHash->isEmpty(); }
  bool hasBackupPassphrase() const;
  bool backupReminderDue() const;
  bool isSidebarCollapsed(const QString &section) const { return _values.collapsedSidebarSections.contains(section); }
  std::optional<double> sidebarSectionHeight(const QString &section) const;

  // Reads every setting for the user bound now (at start-up: none), then notifies.
  QCoro::Task<> load();
  // Binds the settings to a user (none: signed out): reads that user's keys, adopts a sign-up
  // language, keeps the light or dark mode of the sign-in screens (keepSignedOutThemeMode),
  // notifies, then follows the user's cloud copy. Nothing for the user already bound.
  QCoro::Task<> bindUser(std::optional<QString> userId);

  // Only when changed; no upload. Chosen while nobody is signed in, it is also the mode of the
  // user who signs in next.
  void setThemeMode(ThemeMode mode);
  void setAppLockEnabled(bool enabled);
  void setIdleLockMinutes(int minutes);
  void setVaultIdleLockMinutes(int minutes);
  void setFormatBarPinned(bool pinned);
  void setShowExternalImages(bool show);
  void setLocationMap(bool show);
  void setAttachmentPreview(AttachmentPreviewMode mode);
  void setReopenPinnedTabs(bool reopen);
  void setReopenOtherTabs(bool reopen);
  void setNotesColumnVisible(bool visible);
  // Records the choice only; the caller also changes the window.
  void setAlwaysOnTop(bool onTop);
  void setNotesColumnWidth(std::optional<double> width);
  void setSidebarWidth(std::optional<double> width);
  // Only when changed, with upload.
  void setAppTheme(AppPalette palette);
  void setStrikethroughDone(bool value);
  void setDimChecked(bool value);
  void setSinkCheckedTodos(bool value);
  void setCopyBeforeClearChecked(bool value);
  void setCopyCheckedOnly(bool value);
  void setRootSort(NoteSort sort);
  void setShowDotNotes(bool show);
  void setLocale(const std::optional<LocaleId> &locale);
  // Always.
  void setBackupReminderDays(int days);
  void clearBackupPassphrase();
  void setBackupVerifier(const QString &salt, const QString &blob);
  void markBackupMade();
  void snoozeBackupReminder();
  void toggleSidebarSection(const QString &section);
  void setSidebarSectionHeight(const QString &section, std::optional<double> height);
  void setExportParts(const QStringList &parts);
  void setOpenTabs(const Json &tabs, const std::optional<QString> &activeNoteId);
  void setLastNoteId(const QString &noteId);
  void setPinClearPending(bool pending);

  // The PIN: hashed off the user-interface thread. Its write takes its place in the chain at the
  // call, so a lock flag set right after is written after the hash. Completes once the hash is in
  // memory (and its write queued); throws when hashing fails.
  QCoro::Task<> setPin(QString pin);
  // False without a stored hash. A match against the earlier hash form replaces it.
  QCoro::Task<bool> verifyPin(QString pin);
  void clearPin();

  // The style cells: assigning a value writes it and uploads the cloud copy (every assignment
  // counts as a change).
  void setHeadingStyles(const HeadingStyles &styles);
  void setLinkStyle(const HeadingStyle &style);
  void setNoteLinkStyle(const HeadingStyle &style);
  void setMarkStyle(const MarkStyle &style);

  // --- Cloud copy (SettingsCloudCopy) -------------------------------------------------------
  // The sixteen settings of the cloud copy, in their fixed order.
  Json cloudMap() const;
  // Merges a cloud copy into memory without writing, uploading or notifying. A key whose value
  // has the wrong type is logged and skipped; the rest still applies. Answers whether any key
  // was applied.
  bool mergeCloudMap(const Json &settings);
  // Queues one write of the settings a cloud copy can change, under the bound user's keys.
  void persistAllLocal();
  void notify() { Q_EMIT changed(); }
  SettingsCloudCopy &cloudCopy() { return *_cloud; }
  Clock &clock() const { return _clock; }

 Q_SIGNALS:
  void changed();

 private:
  void readAll();
  void syncToCloud();
  void queueWrite(const QString &name, std::function<void(KeyValueStore &, const QString &key)> write);
  void writeBool(const QString &name, bool value);
  void writeInt(const QString &name, int value);
  void writeOptionalString(const QString &name, const std::optional<QString> &value);
  void writeJson(const QString &name, const Json &value);
  void setFlag(bool SettingsValues::*field, const QString &name, bool value, bool cloud);
  template <typename T>
  bool changeValue(T SettingsValues::*field, const T &value, bool onlyWhenChanged);
  void adoptSignupLanguage();
  void keepSignedOutThemeMode(ThemeMode shown, bool chosenSignedOut);

  KeyValueStore &_store;
  PrefsWriter &_writer;
  Clock &_clock;
  BackendClient *_backend;
  SettingsValues _values;
  std::optional<QString> _boundUser;
  // The theme mode was changed while nobody was signed in (since the last sign-in).
  bool _themeModeChosenSignedOut = false;
  std::unique_ptr<SettingsCloudCopy> _cloud;
};

// The language a new account chose at sign-up, to adopt once: none when a language is already
// chosen, without metadata, unless "onboarded" is exactly false, or when "lang" is not one of the
// seven languages.
std::optional<QString> signupLanguageToAdopt(const std::optional<Json> &userMetadata, bool languageChosen);
