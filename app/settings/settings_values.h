#pragma once
// Every value of the application settings, with the defaults of a fresh installation.
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/data/note_sort.h"
#include "app/settings/text_styles.h"
#include "app/settings/attachment_preview_mode.h"
#include "app/theme/app_palette.h"
#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

struct SettingsValues {
  bool strikethroughDone = false;
  bool dimChecked = true;
  bool sinkCheckedTodos = false;
  bool copyBeforeClearChecked = true;
  bool copyCheckedOnly = true;
  NoteSort rootSort = NoteSort::updatedDesc;
  bool showDotNotes = true;
  std::optional<QString> localeCode;  // none: follow the system
  bool appLockEnabled = false;
  int idleLockMinutes = 0;
  int vaultIdleLockMinutes = 5;
  bool pinClearPending = false;
  std::optional<QString> appLockPinHash;
  std::optional<QString> backupVerifierSalt;
  std::optional<QString> backupVerifierBlob;
  QStringList collapsedSidebarSections;  // a set, kept in the order sections were collapsed
  std::optional<double> notesColumnWidth;
  std::optional<double> sidebarWidth;
  QMap<QString, double> sidebarSectionHeights;
  bool alwaysOnTop = false;
  bool formatBarPinned = true;
  bool notesColumnVisible = true;
  bool showExternalImages = false;
  AttachmentPreviewMode attachmentPreview = AttachmentPreviewMode::wideOnly;
  bool locationMap = false;
  QStringList exportParts{QStringLiteral("md"), QStringLiteral("html"), QStringLiteral("attachments")};
  int backupReminderDays = 30;
  UtcTime lastBackupAt;  // set to the moment of the first load
  std::optional<UtcTime> backupSnoozeUntil;
  ThemeMode themeMode = ThemeMode::light;
  AppPalette appTheme = AppPalette::kantoor;
  std::optional<QString> lastNoteId;
  Json openTabs = Json::array();  // tab records {"noteId", "pinned"}
  std::optional<QString> activeTabId;
  bool reopenPinnedTabs = true;
  bool reopenOtherTabs = false;
  HeadingStyles headingStyles;
  HeadingStyle linkStyle;
  HeadingStyle noteLinkStyle;
  MarkStyle markStyle = MarkStyle::settingsDefault();
};
