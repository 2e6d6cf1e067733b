/*
 * Shows the settings as a scrolling column of panels, built anew from the current values each time
 * something changes. A control writes straight to the settings; their change signal queues a
 * rebuild, and the new page shows what was really stored. Changes of language, palette and chrome
 * take the same queued path, while a new parent rebuilds at once. The callbacks for PIN,
 * passphrase and navigation are read during a build to decide which rows and buttons work, so they
 * have to be set before the build that should show them. The scroll position and the focused
 * switch are carried over.
 */
#include "app/settings_screen/settings_screen.h"

#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/data/update_checker.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/settings/app_settings.h"
#include "app/settings_screen/setting_dropdown_tile.h"
#include "app/settings_screen/theme_picker.h"
#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"
#include "app/widgets/app_switch.h"
#include "app/widgets/section_splitter.h"
#include "app/widgets/switch_row.h"

namespace detail_settings_screen {

// Returns the panel to place in the page and hands its inner layout back through `body`. Callers
// reuse one `body` variable, so rows added after this call go into the newest panel.
QWidget *panel(QWidget *parent, const QString &title, QVBoxLayout **body) {
  auto *content = new QWidget;
  auto *v = new QVBoxLayout(content);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(4);
  *body = v;
  auto *section = new SectionPanel(content, title, 16, parent);
  section->setObjectName(QStringLiteral("sectionPanel"));
  return section;
}

QLabel *intro(QWidget *parent, const QString &text, int below) {
  // The small body style (12 px) in the muted colour.
  auto *l = new QLabel(text, parent);
  l->setWordWrap(true);
  l->setForegroundRole(QPalette::PlaceholderText);
  QFont small = l->font();
  small.setPixelSize(12);
  l->setFont(small);
  // The space below is part of the label itself, so it adds to the 4 px spacing of the panel's
  // layout.
  l->setContentsMargins(0, 0, 0, below);
  return l;
}

QWidget *switchRow(QWidget *parent, const QString &title, const QString &subtitle, bool value, bool enabled,
                   std::function<void(bool)> onChange) {
  auto *row = new SwitchRow(title, subtitle, parent);
  AppSwitch *control = row->control();
  // Set before the signal is connected: otherwise building a page with a switch that is on would
  // call `onChange`, write the setting and ask for another rebuild.
  control->setChecked(value);
  control->setEnabled(enabled);
  QObject::connect(control, &AppSwitch::toggled, row, [onChange](bool on) { onChange(on); });
  return row;
}

// A whole row that reacts to a click. A button sizes itself by its own text, which it has none of:
// the row takes the height its texts need at its width, so a wrapped subtitle is never cut.
class ListRowButton final : public QPushButton {
 public:
  explicit ListRowButton(QWidget *parent) : QPushButton(parent) {
    // Its width follows the page (a button's own policy would make its texts' one-line width the least).
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  }
  // Lets the surrounding layout ask for a height at a given width, which is what makes room for a
  // subtitle that wraps on a narrow page.
  bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
  int heightForWidth(int width) const override {
    // The minimum height still applies when the texts need less: a row with a minimum of 60 whose
    // texts take 44 stays 60 high.
    return std::max(minimumHeight(), layout() ? layout()->totalHeightForWidth(width) : 0);
  }
  QSize sizeHint() const override { return textsSize(layout() ? layout()->totalSizeHint() : QSize()); }
  QSize minimumSizeHint() const override { return textsSize(layout() ? layout()->totalMinimumSize() : QSize()); }

 private:
  // The button's own width (it has no text of its own), the height its texts take.
  QSize textsSize(QSize texts) const {
    const QSize own = QPushButton::sizeHint();
    return {own.width(), std::max({own.height(), texts.height(), minimumHeight()})};
  }
};

// Builds a clickable row of icon, texts and the `trailing` widgets, which may arrive without a
// parent: the row takes ownership of them. An empty `onTap` gives a row that does not react
// itself.
QWidget *listRow(QWidget *parent, const QString &icon, const QString &title, const QString &subtitle,
                 QList<QWidget *> trailing, std::function<void()> onTap) {
  auto *row = new ListRowButton(parent);
  row->setFlat(true);
  // Only the row itself is flat: a button at its end keeps the window's look (a filled "Set up" took the
  // row's transparent background under its white text).
  row->setProperty("settingsRow", true);
  row->setStyleSheet(
      QStringLiteral("QPushButton[settingsRow=\"true\"] { text-align: left; background: transparent; padding: 0; }"));
  // A row with a title alone is at least 48 px high, and one with a subtitle at least 60; wrapped
  // texts can make it higher.
  row->setMinimumHeight(subtitle.isEmpty() ? 48 : 60);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 4, 0, 4);
  h->setSpacing(16);
  // The texts take the page's colours, not the button's (a button's text colour reaches its children);
  // the screen is built again when the theme changes.
  const QPalette shown = parent ? parent->palette() : row->palette();
  // Only these two roles are set here; the labels go on inheriting the others.
  QPalette page;
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::PlaceholderText})
    page.setColor(role, shown.color(role));
  auto *i = new QLabel(row);
  i->setPixmap(materialIconPixmap(icon, shown.color(QPalette::PlaceholderText), 24, row->devicePixelRatioF()));
  h->addWidget(i);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  // Equal stretches above and below keep the texts centred vertically when the row is higher than
  // they are.
  texts->addStretch(1);
  QLabel *t = rowTitleLabel(title, row);
  t->setPalette(page);
  t->setForegroundRole(QPalette::WindowText);  // not the button's text role it would inherit
  texts->addWidget(t);
  if (!subtitle.isEmpty()) {
    QLabel *s = rowSubtitleLabel(subtitle, row);
    s->setPalette(page);
    texts->addWidget(s);
  }
  texts->addStretch(1);
  h->addLayout(texts, 1);
  for (QWidget *w : trailing) {
    w->setParent(row);
    h->addWidget(w);
  }
  // Disabling a row also disables its children, so a row with trailing widgets stays enabled even
  // without an action. The backup row relies on this: its buttons work although the row has no
  // `onTap`. A row with neither is greyed out.
  row->setEnabled(bool(onTap) || !trailing.isEmpty());
  if (onTap) QObject::connect(row, &QPushButton::clicked, row, onTap);
  return row;
}

QList<std::pair<QVariant, QString>> minuteItems(const AppLocalizations &l10n) {
  // The value 0 stands for off, and the other values are minutes. A stored 5 therefore selects "5
  // min".
  QList<std::pair<QVariant, QString>> items{{0, l10n.appLockIdleOff()}};
  for (int m : {1, 5, 15, 30}) items.append({m, QString::number(m) + QStringLiteral(" min")});
  return items;
}

// Takes a replaced widget out of the page at once (hidden, no longer found among its children) and
// deletes it once the event that may be running inside it has returned.
void retire(QWidget *widget) {
  // Null is expected: the stretch in the top bar has no widget, and the scroll area holds no page
  // before the first build.
  if (!widget) return;
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

// Starts a task nobody waits for and swallows its exceptions, since there is no caller left to
// receive them.
void runQuietly(QCoro::Task<> task) {
  // The lambda captures nothing and takes the task as a parameter. Parameters live in the
  // coroutine's own frame, whereas captures would be gone once this function returns, while the
  // task may still be suspended.
  auto run = [](QCoro::Task<> t) -> QCoro::Task<> {
    try {
      co_await std::move(t);
    } catch (...) {
      // A failed PIN or passphrase setup leaves the settings as they were.
    }
  };
  // Dropping this handle does not stop the coroutine; it runs on until the task ends.
  auto detached = run(std::move(task));
}

}  // namespace detail_settings_screen

SettingsScreen::SettingsScreen(AppSettings &settings, AppChrome chrome, QWidget *parent)
    : QWidget(parent), _settings(settings), _chrome(std::move(chrome)) {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  _topBar = new QWidget(this);
  _topBar->setFixedHeight(56);
  // The bar's layout is created once and stays; each rebuild only replaces its contents and relies
  // on it being a QHBoxLayout.
  new QHBoxLayout(_topBar);
  outer->addWidget(_topBar);
  _scroll = new QScrollArea(this);
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(_scroll, 1);
  // Every settings change leads to a full rebuild, including changes made by this page's own
  // controls or elsewhere in the app.
  connect(&settings, &AppSettings::changed, this, &SettingsScreen::scheduleRebuild);
  if (LocalizationScope *scope = LocalizationScope::of(this))
    connect(scope, &LocalizationScope::localeChanged, this, &SettingsScreen::scheduleRebuild, Qt::UniqueConnection);
  // Builds nothing when no localization scope is found yet; the page is then filled once it gets a
  // parent that has one.
  rebuild();
}

// A language, theme or palette change reaches this page while the control that made it (a menu
// entry, a theme card, the toggle) is still inside its own event handler; the rebuild waits until
// that handler has returned.
void SettingsScreen::scheduleRebuild() {
  // Several changes before the event loop runs again end in one rebuild: three settings set in a
  // row build the page once.
  if (_rebuildQueued) return;
  _rebuildQueued = true;
  // With `this` as context, the call is dropped if the page is deleted first.
  QTimer::singleShot(0, this, [this] {
    // Cleared before the build, so that a change made during it can queue the next one.
    _rebuildQueued = false;
    rebuild();
  });
}

SettingsScreen::~SettingsScreen() = default;

const AppLocalizations &SettingsScreen::texts() const { return AppLocalizations::of(this); }

void SettingsScreen::setChrome(AppChrome chrome) {
  _chrome = std::move(chrome);
  // The queued build also picks up callbacks assigned since the last one, such as `onClose`, which
  // makes the back arrow visible.
  scheduleRebuild();
}

void SettingsScreen::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // A new parent can bring a different localization scope. The unique connection keeps a return to
  // the same scope from connecting twice, which would call the slot twice per language change.
  if (event->type() == QEvent::ParentChange) {
    if (LocalizationScope *scope = LocalizationScope::of(this))
      connect(scope, &LocalizationScope::localeChanged, this, &SettingsScreen::scheduleRebuild, Qt::UniqueConnection);
    rebuild();
  }
  if (event->type() == QEvent::PaletteChange) scheduleRebuild();
}

// Turning the lock off takes effect at once. Turning it on first makes sure that a way to unlock
// exists, and the setting is written only after that succeeded, so a cancelled prompt leaves the
// lock off.
QCoro::Task<> SettingsScreen::switchAppLock(bool on) {
  if (!on) {
    _settings.setAppLockEnabled(false);
    co_return;
  }
  // The page can be deleted while the prompt is open, so `self` is checked after the wait, before
  // any member is touched.
  QPointer<SettingsScreen> self(this);
  // Until a lock method exists the switch shows the setting, off, not the turn it was given.
  _settings.notify();
  bool ready = false;
  // Without this callback `ready` stays false, and the attempt ends with the lock still off.
  if (ensureLockMethod) {
    auto ensuring = ensureLockMethod();
    ready = co_await std::move(ensuring);
    if (!self) co_return;
  }
  if (ready) {
    _settings.setAppLockEnabled(true);
  } else {
    _settings.notify();  // the switch shows "off" again
  }
}

// Replaces the contents of the top bar and the whole scrolled page. What must survive is read
// first (scroll position and focus), the new page is completed next, and only then does the old
// one leave the scroll area.
void SettingsScreen::rebuild() {
  using namespace detail_settings_screen;
  if (!LocalizationScope::of(this)) return;
  const AppLocalizations &l10n = texts();
  const SettingsValues &v = _settings.values();
  // Read before the page is swapped, because the scroll bar belongs to the old page's range until
  // then.
  const int scrollY = _scroll->verticalScrollBar()->value();
  // A switch turned with the keyboard rebuilds the page under it: its successor takes the focus.
  auto *focused = qobject_cast<AppSwitch *>(QApplication::focusWidget());
  // The old switch will be gone, so it is remembered by its accessible name. The name stays empty
  // when the focus is elsewhere, also on a switch outside this page, and no focus is moved then.
  const QString focusedSwitch = focused && isAncestorOf(focused) ? focused->accessibleName() : QString();
  const bool keyboardFocus = focused && focused->hasKeyboardFocus();

  // Top bar: back and the title, nothing else.
  QLayout *bar = _topBar->layout();
  // Taking an item from a layout frees neither the item nor its widget. The item is deleted here,
  // while the widget is retired, since its click may be what is still running.
  while (QLayoutItem *item = bar->takeAt(0)) {
    retire(item->widget());
    delete item;
  }
  const QColor ink = palette().color(QPalette::WindowText);
  auto *back = new QToolButton(_topBar);
  back->setAutoRaise(true);
  back->setIcon(materialIcon(QStringLiteral("arrow_back"), ink, 22));
  back->setToolTip(l10n.back());
  connect(back, &QToolButton::clicked, this, [this] {
    if (onClose) onClose();
  });
  auto *title = new QLabel(l10n.settings(), _topBar);
  QFont tf = title->font();
  tf.setPixelSize(20);
  tf.setWeight(QFont::DemiBold);
  title->setFont(tf);
  bar->addWidget(back);
  bar->addWidget(title);
  static_cast<QHBoxLayout *>(bar)->addStretch(1);
  // Widgets added to a parent that is already visible start hidden, so they are shown explicitly.
  for (QWidget *w : _topBar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) w->show();
  // A page that brings its own back button sets no `onClose`: a second arrow there would do nothing.
  back->setObjectName(QStringLiteral("settingsBack"));
  // Has to follow the loop above, which would otherwise show the arrow again.
  back->setVisible(bool(onClose));

  auto *page = new QWidget;
  auto *center = new QHBoxLayout(page);
  center->setContentsMargins(24, 24, 24, 24);
  auto *list = new QWidget(page);
  // With the stretches of 1, 100 and 1 below, the list takes nearly the full width of a narrow
  // window. From 560 px on it stops growing and the side stretches share the rest, which centres
  // it.
  list->setMaximumWidth(560);
  auto *col = new QVBoxLayout(list);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(16);
  center->addStretch(1);
  center->addWidget(list, 100);
  center->addStretch(1);
  QVBoxLayout *body = nullptr;

  // 1 Appearance.
  col->addWidget(panel(list, l10n.settingsAppearance(), &body));
  body->addWidget(intro(list, l10n.settingsAppearanceIntro(), 12));
  // The one picker moves into each new build, its cards' borders moving from where they stand.
  const bool firstPicker = !_themePicker;
  // Created in the first build only, and its callback reaches the settings through `this`.
  if (firstPicker) _themePicker = new ThemePicker([this](AppPalette p) { _settings.setAppTheme(p); });
  // The last argument is false in the first build, when there is no earlier choice to move from.
  _themePicker->showChoice(l10n, v.appTheme, !firstPicker);
  // Adding the picker here also takes it out of the old page. This must happen before that page is
  // retired, or the picker would be deleted with it.
  body->addWidget(_themePicker);

  // 2 App lock.
  col->addWidget(panel(list, l10n.appLock(), &body));
  body->addWidget(switchRow(list, l10n.appLock(), l10n.appLockDesc(), v.appLockEnabled, true,
                            [this](bool on) { runQuietly(switchAppLock(on)); }));
  QList<QWidget *> pinTrailing;
  // The button to remove the PIN exists only while there is one; the row's title switches between
  // setting and changing in the same way.
  if (_settings.hasPin()) {
    auto *remove = new QPushButton(l10n.removePin());
    setButtonKind(remove, ButtonKind::text);
    connect(remove, &QPushButton::clicked, this, [this] { _settings.clearPin(); });
    pinTrailing.append(remove);
  }
  // Left empty without `promptSetPin`. With no PIN either, the row has no trailing button and is
  // shown disabled.
  std::function<void()> setPinAction;
  if (promptSetPin)
    setPinAction = [this] {
      // Drops the bool result, because `runQuietly` takes a task without one. The callback is
      // passed by value, so the coroutine keeps its own copy while the prompt is open.
      auto flow = [](std::function<QCoro::Task<bool>()> ask) -> QCoro::Task<> {
        auto asking = ask();
        co_await std::move(asking);
      };
      runQuietly(flow(promptSetPin));
    };
  body->addWidget(listRow(list, QStringLiteral("pin"), _settings.hasPin() ? l10n.changePin() : l10n.setPin(), {},
                          pinTrailing, setPinAction));
  // The idle time is offered only while the lock is on; switching the lock rebuilds the page and
  // so adds or removes this row.
  if (v.appLockEnabled)
    body->addWidget(new SettingDropdownTile(l10n.appLockIdle(), l10n.appLockIdleDesc(), QStringLiteral("timer"),
                                            v.idleLockMinutes, minuteItems(l10n),
                                            [this](const QVariant &m) { _settings.setIdleLockMinutes(m.toInt()); }, list));

  // 3 Editor.
  col->addWidget(panel(list, l10n.settingsEditor(), &body));
  body->addWidget(switchRow(list, l10n.pinFormatBar(), l10n.pinFormatBarDesc(), v.formatBarPinned, true,
                            [this](bool on) { _settings.setFormatBarPinned(on); }));
  body->addWidget(switchRow(list, l10n.settingExternalImages(), l10n.settingExternalImagesDesc(), v.showExternalImages,
                            true, [this](bool on) { _settings.setShowExternalImages(on); }));
  body->addWidget(switchRow(list, l10n.settingLocationMap(), l10n.settingLocationMapDesc(), v.locationMap, true,
                            [this](bool on) { _settings.setLocationMap(on); }));
  // The entries carry the mode's name as their value, and the current mode is looked up by that
  // same name. The callback turns the chosen name back into a mode. The empty icon name leaves out
  // the icon column.
  body->addWidget(new SettingDropdownTile(
      l10n.settingAttPreview(), l10n.settingAttPreviewDesc(), QString(), attachmentPreviewName(v.attachmentPreview),
      {{attachmentPreviewName(AttachmentPreviewMode::always), l10n.settingAttPreviewAlways()},
       {attachmentPreviewName(AttachmentPreviewMode::wideOnly), l10n.settingAttPreviewWide()},
       {attachmentPreviewName(AttachmentPreviewMode::never), l10n.settingAttPreviewNever()}},
      [this](const QVariant &m) { _settings.setAttachmentPreview(attachmentPreviewFromName(std::optional<QString>(m.toString()))); }, list));

  // 4 Tabs.
  col->addWidget(panel(list, l10n.settingsTabs(), &body));
  body->addWidget(intro(list, l10n.settingsTabsIntro(), 8));
  body->addWidget(switchRow(list, l10n.settingReopenPinned(), l10n.settingReopenPinnedDesc(), v.reopenPinnedTabs, true,
                            [this](bool on) { _settings.setReopenPinnedTabs(on); }));
  body->addWidget(switchRow(list, l10n.settingReopenOthers(), l10n.settingReopenOthersDesc(), v.reopenOtherTabs, true,
                            [this](bool on) { _settings.setReopenOtherTabs(on); }));

  // 5 Checked tasks.
  col->addWidget(panel(list, l10n.settingsCheckedTasks(), &body));
  body->addWidget(intro(list, l10n.settingsCheckedTasksIntro(), 8));
  body->addWidget(switchRow(list, l10n.settingStrikethrough(), l10n.settingStrikethroughDesc(), v.strikethroughDone,
                            true, [this](bool on) { _settings.setStrikethroughDone(on); }));
  body->addWidget(switchRow(list, l10n.settingDimChecked(), l10n.settingDimCheckedDesc(), v.dimChecked, true,
                            [this](bool on) { _settings.setDimChecked(on); }));
  body->addWidget(switchRow(list, l10n.settingSinkChecked(), l10n.settingSinkCheckedDesc(), v.sinkCheckedTodos, true,
                            [this](bool on) { _settings.setSinkCheckedTodos(on); }));

  // 6 Cleanup.
  col->addWidget(panel(list, l10n.settingsCleanup(), &body));
  body->addWidget(intro(list, l10n.settingsCleanupIntro(), 8));
  body->addWidget(switchRow(list, l10n.settingClearCheckedCopy(), l10n.settingClearCheckedCopyDesc(),
                            v.copyBeforeClearChecked, true, [this](bool on) { _settings.setCopyBeforeClearChecked(on); }));
  // Usable only while copying before clearing is on. When that is switched off, this switch is
  // greyed out but keeps showing its stored value.
  body->addWidget(switchRow(list, l10n.settingCopyCheckedOnly(), l10n.settingCopyCheckedOnlyDesc(), v.copyCheckedOnly,
                            v.copyBeforeClearChecked, [this](bool on) { _settings.setCopyCheckedOnly(on); }));

  // 7 Vault.
  col->addWidget(panel(list, l10n.vault(), &body));
  // Uses the same choices as the app lock's idle time but a setting of its own, and is shown
  // whether or not the app lock is on.
  body->addWidget(new SettingDropdownTile(l10n.vaultIdleLock(), l10n.vaultIdleLockDesc(), QStringLiteral("timer"),
                                          v.vaultIdleLockMinutes, minuteItems(l10n),
                                          [this](const QVariant &m) { _settings.setVaultIdleLockMinutes(m.toInt()); }, list));

  // 8 Backup.
  col->addWidget(panel(list, l10n.backupTitle(), &body));
  const bool configured = _settings.hasBackupPassphrase();
  QList<QWidget *> backupTrailing;
  // Shared by the "set" and "change" buttons. The callback is tested again at the click, since it
  // can have changed after the page was built.
  auto setUp = [this] {
    if (setUpBackupPassphrase) runQuietly(setUpBackupPassphrase());
  };
  // With a passphrase the row ends in a change button and a delete button; without one it has a
  // single filled button to set it.
  if (configured) {
    auto *change = new QPushButton(l10n.backupChangePassphrase());
    setButtonKind(change, ButtonKind::text);
    change->setEnabled(bool(setUpBackupPassphrase));
    connect(change, &QPushButton::clicked, this, setUp);
    auto *remove = new QToolButton;
    remove->setAutoRaise(true);
    remove->setIcon(materialIcon(QStringLiteral("delete_outline"), ink, 20));
    remove->setToolTip(l10n.delete_());
    connect(remove, &QToolButton::clicked, this, [this] { _settings.clearBackupPassphrase(); });
    backupTrailing = {change, remove};
  } else {
    auto *set = new QPushButton(l10n.backupSetPassphrase());
    setButtonKind(set, ButtonKind::filled);
    set->setEnabled(bool(setUpBackupPassphrase));
    connect(set, &QPushButton::clicked, this, setUp);
    backupTrailing = {set};
  }
  // The row's own action is empty: only the buttons at its end respond.
  body->addWidget(listRow(list, QStringLiteral("enhanced_encryption"), l10n.backupPassphraseLabel(),
                          configured ? l10n.backupPassphraseSet() : l10n.backupPassphraseDesc(), backupTrailing, {}));
  // The values are days, with 0 for no reminder. The default of 30 selects the monthly entry.
  body->addWidget(new SettingDropdownTile(
      l10n.backupReminderSetting(), l10n.backupReminderSettingDesc(), QStringLiteral("notifications_active"),
      v.backupReminderDays,
      {{0, l10n.appLockIdleOff()}, {7, l10n.backupReminderWeekly()}, {14, l10n.backupReminderBiweekly()},
       {30, l10n.backupReminderMonthly()}, {90, l10n.backupReminderQuarterly()}},
      [this](const QVariant &d) { _settings.setBackupReminderDays(d.toInt()); }, list));

  // 9 AI connections.
  col->addWidget(panel(list, l10n.mcpConnections(), &body));
  // A plain label does not handle mouse presses, so a click on the arrow reaches the row
  // underneath.
  auto *chevron = new QLabel;
  chevron->setPixmap(materialIconPixmap(QStringLiteral("chevron_right"), ink, 20));
  std::function<void()> openAi;
  // The wrapper looks up the member when clicked, but whether the row reacts at all is decided
  // here, during the build.
  if (onOpenAiConnections) openAi = [this] { onOpenAiConnections(); };
  body->addWidget(listRow(list, QStringLiteral("smart_toy"), l10n.mcpConnections(), l10n.mcpConnectionsDesc(), {chevron},
                          openAi));

  // 10 Legal & info.
  col->addWidget(panel(list, l10n.legalAndInfo(), &body));
  auto *chevron2 = new QLabel;
  chevron2->setPixmap(materialIconPixmap(QStringLiteral("chevron_right"), ink, 20));
  std::function<void()> openAbout;
  if (onOpenAbout) openAbout = [this] { onOpenAbout(); };
  // The subtitle carries the app's version, so the row shows it without opening the dialog.
  QWidget *aboutRow = listRow(list, QStringLiteral("info_outline"), l10n.aboutApp(), l10n.whatsNewVersion(UpdateChecker::appVersion()),
                              {chevron2}, openAbout);
  aboutRow->setObjectName(QStringLiteral("settingsAboutRow"));
  body->addWidget(aboutRow);
  // Takes up the spare height, so that the panels stay together at the top of a tall window.
  col->addStretch(1);
  // setWidget would delete the old page at once; a rebuild may still run inside one of its events.
  retire(_scroll->takeWidget());
  _scroll->setWidget(page);
  // The scroll bar limits the value to its range, so a position beyond the end of a shorter page
  // ends up at its bottom.
  _scroll->verticalScrollBar()->setValue(scrollY);
  if (!focusedSwitch.isEmpty())
    for (AppSwitch *control : page->findChildren<AppSwitch *>())
      if (control->accessibleName() == focusedSwitch) {
        // The reason is passed on so that a switch reached with the keyboard keeps its visible
        // focus mark, while one that was clicked does not gain it.
        control->setFocus(keyboardFocus ? Qt::TabFocusReason : Qt::OtherFocusReason);
        break;
      }
}
