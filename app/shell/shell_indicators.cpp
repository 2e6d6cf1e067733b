/*
 * Builds the home window's status views and keeps them in step with what they report. The sync
 * overlay, the offline chip, the update banner and the save state each listen to a change signal
 * and set their texts, colours and visibility anew from the value behind it; the start-up cover
 * and the accent line have no such source. Texts come from the localization scope a widget lies
 * in, so these four read them again on a language change. Colours written into pixmaps and style
 * sheets are fixed at that moment, so a palette change has to make them again.
 */
#include "app/shell/shell_indicators.h"

#include <QGraphicsDropShadowEffect>

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/data/sync_voortgang.h"
#include "app/data/update_checker.h"
#include "app/data/verbinding.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/shell/save_failure_text.h"
#include "app/theme/app_theme.h"
#include "app/theme/material_icons.h"
#include "app/widgets/busy_ring.h"
#include "app/widgets/marlowen_logo.h"
#include "engine/infra/detached_task.h"

// A declaration only: the category is defined in another source file, and the update download
// below is started with it.
Q_DECLARE_LOGGING_CATEGORY(lcHomeShell)

namespace detail_shell_indicators {

// Null for a null view or one outside a localization scope. Callers test for that and leave their
// texts as they are or empty.
const AppLocalizations *textsFor(const QWidget *view) {
  if (LocalizationScope *scope = view ? LocalizationScope::of(view) : nullptr) return &scope->localizations();
  return nullptr;
}

QLabel *iconLabel(const QString &name, const QColor &color, int size, QWidget *parent) {
  auto *label = new QLabel(parent);
  label->setPixmap(materialIconPixmap(name, color, size, parent ? parent->devicePixelRatioF() : 1.0));
  label->setFixedSize(size, size);
  return label;
}

}  // namespace detail_shell_indicators

// The order of the tests decides: an idle report gets nothing even if it carries a total, and a
// first fill gets the cover however few items it has. While the total is still unknown no backlog
// can be seen, so there is no pill either.
SyncOverlayKind syncOverlayFor(const SyncVoortgang &progress) {
  if (progress.fase() == SyncFase::rust) return SyncOverlayKind::none;
  if (progress.eersteVulling()) return SyncOverlayKind::firstFill;
  if (progress.totaal() && *progress.totaal() > 24) return SyncOverlayKind::backlog;
  return SyncOverlayKind::none;
}

QString syncPhaseText(const AppLocalizations &texts, const SyncVoortgang &progress) {
  switch (progress.fase()) {
    case SyncFase::rust:
      return {};
    case SyncFase::versturen:
      return texts.syncSending();
    case SyncFase::ophalen:
      // The count needs a total, so the text starts without numbers and gains them once the total
      // is known.
      return progress.totaal() ? texts.syncFetchingCount(progress.gedaan(), *progress.totaal()) : texts.syncFetching();
  }
  // The switch has no default, so a phase value not named above ends here with an empty text.
  return {};
}

// The overlay is a sibling of the covered widget, not its child: with the same parent, the
// geometry of the one can be used for the other as it is. `covered` must not be null. The cover
// and the pill are both built here, whatever the progress says, because follow() writes to the
// widgets of both.
SyncVoortgangLaag::SyncVoortgangLaag(SyncVoortgangNotifier &progress, QWidget *covered)
    : QWidget(covered->parentWidget()), _progress(progress), _covered(covered) {
  // Qt fills no background for the overlay, so the strip around the pill stays see-through;
  // paintEvent() paints one for the cover alone.
  setAttribute(Qt::WA_NoSystemBackground);
  _cover = new QWidget(this);
  _cover->setObjectName(QStringLiteral("syncFirstFill"));
  auto *coverLayout = new QVBoxLayout(_cover);
  coverLayout->setAlignment(Qt::AlignCenter);
  auto *column = new QWidget(_cover);
  column->setMaximumWidth(360);
  auto *c = new QVBoxLayout(column);
  c->setContentsMargins(32, 32, 32, 32);
  c->setSpacing(0);
  const QColor ink = palette().color(QPalette::WindowText);
  // Lightness runs from 0 to 255; a window colour below 128 counts as dark here and in the offline
  // chip.
  c->addWidget(new MarlowenWordmark(30, palette().color(QPalette::Window).lightness() < 128, ink, column), 0,
               Qt::AlignHCenter);
  c->addSpacing(28);
  auto *title = new QLabel(column);
  title->setObjectName(QStringLiteral("syncFirstFillTitle"));
  title->setAlignment(Qt::AlignCenter);
  QFont tf = title->font();
  tf.setPixelSize(16);
  tf.setWeight(QFont::Medium);
  title->setFont(tf);
  c->addWidget(title);
  c->addSpacing(12);
  // The medium body style (14 px) and the small body style (12 px), both in the muted colour.
  auto muted = [](QLabel *label, int pixels) {
    QFont font = label->font();
    font.setPixelSize(pixels);
    label->setFont(font);
    // A colour role instead of a fixed colour: these labels follow a palette change by themselves.
    label->setForegroundRole(QPalette::PlaceholderText);
  };
  auto *body = new QLabel(column);
  body->setObjectName(QStringLiteral("syncFirstFillBody"));
  body->setWordWrap(true);
  body->setAlignment(Qt::AlignCenter);
  muted(body, 14);
  c->addWidget(body);
  c->addSpacing(28);
  _coverBar = new QProgressBar(column);
  _coverBar->setTextVisible(false);
  _coverBar->setFixedHeight(4);
  c->addWidget(_coverBar);
  c->addSpacing(12);
  _coverPhase = new QLabel(column);
  _coverPhase->setObjectName(QStringLiteral("syncFirstFillPhase"));
  _coverPhase->setAlignment(Qt::AlignCenter);
  muted(_coverPhase, 12);
  c->addWidget(_coverPhase);
  coverLayout->addWidget(column);

  _pill = new QWidget(this);
  _pill->setObjectName(QStringLiteral("syncBacklogPill"));
  // Lets the background and the rounded corners of the style sheet be drawn on this plain widget.
  _pill->setAttribute(Qt::WA_StyledBackground);
  stylePill();
  // A raised surface (elevation 3): a soft shadow under the pill, inside the overlay's margins.
  auto *raise = new QGraphicsDropShadowEffect(_pill);
  raise->setBlurRadius(8);
  raise->setOffset(0, 3);
  raise->setColor(QColor(0, 0, 0, 60));
  _pill->setGraphicsEffect(raise);
  auto *row = new QHBoxLayout(_pill);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(12);
  _pillRing = new BusyRing(16, _pill, 2);
  row->addWidget(_pillRing);
  _pillPhase = new QLabel(_pill);
  _pillPhase->setObjectName(QStringLiteral("syncBacklogPhase"));
  QFont small = _pillPhase->font();
  small.setPixelSize(12);
  _pillPhase->setFont(small);
  row->addWidget(_pillPhase);

  // applyTexts() writes through these two members, so they must be set before it is called.
  _coverTitle = title;
  _coverBody = body;
  applyTexts();
  // Sync reports say nothing about the window's size; resizes and moves of the covered widget
  // arrive through this filter.
  covered->installEventFilter(this);
  connect(&progress, &SyncVoortgangNotifier::changed, this, &SyncVoortgangLaag::follow);
  // The signal tells of later changes only. This call shows a sync that is already under way, or
  // hides the overlay when there is none.
  follow(progress.value());
}

// Sets only the two texts that do not depend on the progress; the phase texts belong to follow().
void SyncVoortgangLaag::applyTexts() {
  if (const AppLocalizations *t = detail_shell_indicators::textsFor(_covered)) {
    _coverTitle->setText(t->syncFirstFillTitle());
    _coverBody->setText(t->syncFirstFillBody());
  }
}

// The colour goes into the style sheet as a fixed value, hence the new call on a palette change.
// The id selector keeps the rule to the pill and off the widgets inside it.
void SyncVoortgangLaag::stylePill() {
  // The high surface container of the theme shown now (the palette's button colour).
  _pill->setStyleSheet(QStringLiteral("#syncBacklogPill { background: %1; border-radius: 8px; }")
                           .arg(palette().color(QPalette::Button).name()));
}

void SyncVoortgangLaag::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) stylePill();
  if (event->type() != QEvent::LanguageChange) return;
  applyTexts();
  // The phase text is in the old language too. A new text can also change the pill's width, and
  // follow() ends by placing it again.
  follow(_progress.value());
}

// Turns a report into what is seen. The cover and the pill both get the new values, whichever is
// shown, so a switch between them never brings up an old text or fraction. place() has to come
// last, as the pill's size depends on its text.
void SyncVoortgangLaag::follow(const SyncVoortgang &progress) {
  _kind = syncOverlayFor(progress);
  const AppLocalizations *t = detail_shell_indicators::textsFor(_covered);
  const QString phase = t ? syncPhaseText(*t, progress) : QString();
  const std::optional<double> fraction = progress.fractie();
  if (fraction) {
    // The bar counts in whole thousandths and the cast drops the rest: a fraction of 0.3335 gives
    // 333.
    _coverBar->setRange(0, 1000);
    _coverBar->setValue(static_cast<int>(*fraction * 1000));
  } else {
    // A range from 0 to 0 makes QProgressBar show its busy state, for a fraction that is not known
    // yet.
    _coverBar->setRange(0, 0);
  }
  _pillRing->setValue(fraction);
  _coverPhase->setText(phase);
  _pillPhase->setText(phase);
  _cover->setVisible(_kind == SyncOverlayKind::firstFill);
  _pill->setVisible(_kind == SyncOverlayKind::backlog);
  // Only the cover takes the clicks; around the pill the window stays usable.
  setVisible(_kind != SyncOverlayKind::none);
  place();
}

// Does nothing once the covered widget has been destroyed, which the QPointer shows. The cover
// takes the whole area, the pill only its own spot and its shadow.
void SyncVoortgangLaag::place() {
  if (!_covered) return;
  if (_kind == SyncOverlayKind::firstFill) {
    setGeometry(_covered->geometry());
    _cover->setGeometry(rect());
  } else if (_kind == SyncOverlayKind::backlog) {
    _pill->adjustSize();
    const QRect area = _covered->geometry();
    const QSize s = _pill->sizeHint();
    // Room around the pill for its shadow; the pill itself stands 24 px above the bottom edge.
    const QMargins shade(8, 8, 8, 12);
    // With an area of 1000 by 700 at the origin and a pill of 200 by 40, the overlay comes at 392,
    // 628 and measures 216 by 60. The pill, at 8, 8 inside it, then runs from 400 to 600 across
    // and from 636 to 676 down, 24 above the bottom.
    setGeometry(area.x() + (area.width() - s.width()) / 2 - shade.left(),
                area.y() + area.height() - 24 - s.height() - shade.top(),
                s.width() + shade.left() + shade.right(), s.height() + shade.top() + shade.bottom());
    _pill->setGeometry(QRect(QPoint(shade.left(), shade.top()), s));
  }
  // Puts the overlay back above siblings that were created or raised after it.
  raise();
}

// The event is only watched: the base class's result is returned, so the covered widget still
// handles it.
bool SyncVoortgangLaag::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _covered && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) place();
  return QWidget::eventFilter(watched, event);
}

void SyncVoortgangLaag::paintEvent(QPaintEvent *) {
  if (_kind != SyncOverlayKind::firstFill) return;
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Base));
}

// The chip, its icon and its label must exist before setCompact() and applyColours() run. The
// follow function captures `connection` by reference and is also called from changeEvent(), so the
// notifier must outlive the badge.
OfflineBadge::OfflineBadge(VerbindingNotifier &connection, bool compact, std::function<AppPalette()> themePalette,
                           QWidget *parent)
    : QWidget(parent), _themePalette(std::move(themePalette)) {
  setObjectName(QStringLiteral("offlineBadge"));
  auto *outer = new QHBoxLayout(this);
  outer->setContentsMargins(8, 0, 8, 0);
  _chip = new QWidget(this);
  _chip->setObjectName(QStringLiteral("offlineChip"));
  _chip->setAttribute(Qt::WA_StyledBackground);
  auto *row = new QHBoxLayout(_chip);
  row->setSpacing(6);
  _icon = new QLabel(_chip);
  _icon->setFixedSize(16, 16);
  row->addWidget(_icon);
  _label = new QLabel(_chip);
  QFont f = _label->font();
  f.setPixelSize(12);
  f.setWeight(QFont::DemiBold);
  _label->setFont(f);
  row->addWidget(_label);
  // setCompact() returns at once when the value stays the same. Starting from the opposite value
  // makes the first call set the margins and the label's visibility.
  _compact = !compact;
  setCompact(compact);
  // A chip as high as its content, in the middle of a bar that may be higher.
  outer->addWidget(_chip, 0, Qt::AlignVCenter);
  applyColours();
  // Visibility is set even when there are no texts. The function is also kept in _follow, so a
  // language change goes through the same steps as a change of connection.
  auto follow = [this, &connection] {
    const AppLocalizations *t = detail_shell_indicators::textsFor(this);
    if (t) {
      _label->setText(t->offlineLocalBadge());
      setToolTip(t->offlineLocalTooltip());
    }
    setVisible(connection.value() == Verbinding::offline);
  };
  _follow = follow;
  connect(&connection, &VerbindingNotifier::changed, this, follow);
  follow();
}

// The label is hidden, not removed, and keeps receiving its text, so leaving the compact form
// shows the right text at once.
void OfflineBadge::setCompact(bool compact) {
  if (compact == _compact) return;
  _compact = compact;
  _chip->layout()->setContentsMargins(compact ? 8 : 12, 6, compact ? 8 : 12, 6);
  _label->setVisible(!compact);
}

void OfflineBadge::applyColours() {
  // The window's palette carries no tertiary colours: the theme of its brightness does.
  const bool dark = palette().color(QPalette::Window).lightness() < 128;
  // Without a palette function the kantoor palette is used. The function is asked on each call, so
  // the colours come from the setting of that moment.
  const ColorScheme scheme =
      buildAppTheme(dark ? Brightness::dark : Brightness::light, _themePalette ? _themePalette() : AppPalette::kantoor).scheme;
  const QColor container = QColor::fromRgba(scheme.tertiaryContainer);
  const QColor onContainer = QColor::fromRgba(scheme.onTertiaryContainer);
  _chip->setStyleSheet(QStringLiteral("#offlineChip { background: %1; border-radius: 8px; }").arg(container.name()));
  _icon->setPixmap(materialIconPixmap(QStringLiteral("cloud_off"), onContainer, 16, devicePixelRatioF()));
  _label->setStyleSheet(QStringLiteral("color: %1;").arg(onContainer.name()));
}

// Qt can deliver a change event while the constructor is still busy, before the chip and the
// follow function exist; hence the two tests.
void OfflineBadge::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange && _follow) _follow();
  if (event->type() == QEvent::PaletteChange && _chip) applyColours();
}

// The click handler and follow() use the checker through a reference, so it must outlive the
// banner. applyColours() and follow() come last because they write to the three child widgets.
UpdateBanner::UpdateBanner(UpdateChecker &checker, QWidget *parent) : QWidget(parent), _checker(checker) {
  setObjectName(QStringLiteral("updateBanner"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 16, 8);
  row->setSpacing(12);
  _icon = new QLabel(this);
  _icon->setFixedSize(18, 18);
  row->addWidget(_icon);
  _text = new QLabel(this);
  _text->setWordWrap(true);
  // The medium body style.
  QFont body = _text->font();
  body.setPixelSize(14);
  _text->setFont(body);
  row->addWidget(_text, 1);
  _download = new QPushButton(this);
  _download->setObjectName(QStringLiteral("updateDownload"));
  row->addWidget(_download);
  // The click handler itself awaits nothing, so what download() returns is passed to runDetached()
  // with a log category and a label.
  connect(_download, &QPushButton::clicked, this,
          [this] { runDetached(_checker.download(), lcHomeShell(), QStringLiteral("update download")); });
  connect(&checker, &UpdateChecker::changed, this, &UpdateBanner::follow);
  applyColours();
  follow();
}

void UpdateBanner::applyColours() {
  // The primary and on-primary colours of the theme shown now: a change of theme draws the bar,
  // its text and its inverted button anew.
  const QColor primary = palette().color(QPalette::Highlight);
  const QColor onPrimary = palette().color(QPalette::HighlightedText);
  _icon->setPixmap(materialIconPixmap(QStringLiteral("system_update"), onPrimary, 18, devicePixelRatioF()));
  _text->setStyleSheet(QStringLiteral("color: %1;").arg(onPrimary.name()));
  _download->setIcon(materialIcon(QStringLiteral("download"), primary, 16));
  _download->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: %2; padding: 6px 14px; }").arg(onPrimary.name(), primary.name()));
}

// The button is the last of the three children to be made: once it exists, the icon and the text
// do too.
void UpdateBanner::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && _download) applyColours();
  if (event->type() == QEvent::LanguageChange && _download) follow();
}

// A version that is not known gives a message with an empty string in its place. The visibility
// follows the checker even without a localization scope.
void UpdateBanner::follow() {
  const AppLocalizations *t = detail_shell_indicators::textsFor(this);
  if (t) {
    _text->setText(t->macUpdateAvailableMessage(_checker.version().value_or(QString())));
    _download->setText(t->macUpdateAvailableAction());
  }
  setVisible(_checker.updateAvailable());
}

void UpdateBanner::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Highlight));
}

SaveIndicator::SaveIndicator(VerbindingNotifier &connection, QWidget *parent) : QWidget(parent), _connection(connection) {
  setObjectName(QStringLiteral("saveIndicator"));
  // A saved note looks different offline, so a change of connection sets the remembered status
  // again.
  connect(&_connection, &VerbindingNotifier::changed, this, [this] { setStatus(_status, _failure); });
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(iconGap);
  _icon = new QLabel(this);
  _icon->setFixedSize(iconSize, iconSize);
  _text = new QLabel(this);
  QFont f = _text->font();
  f.setPixelSize(12);
  _text->setFont(f);
  row->addWidget(_icon);
  row->addWidget(_text, 1);
}

void SaveIndicator::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // A change of parent counts as well: the localization scope is looked up from this widget, so a
  // new parent can bring texts that were not there before.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange ||
      event->type() == QEvent::ParentChange)
    setStatus(_status, _failure);
}

// `shown` is empty unless a save failed. With fixed texts of 50, 40 and 70 px the width is 16 + 4
// + 70 + 2 = 92; a failure text of 180 px makes it 202.
void SaveIndicator::reserveWidth(const AppLocalizations &t, const QString &shown) {
  // While shown, the indicator keeps the width of its longest text, so that the buttons beside it
  // in the bar stay put from saving to saved or failed; only a failure that says why it failed
  // takes the room its reason needs.
  const QFontMetrics metrics(_text->font());
  int widest = metrics.horizontalAdvance(shown);
  for (const QString &text : {t.backupStepSaving(), t.saved(), t.saveError()})
    widest = std::max(widest, metrics.horizontalAdvance(text));
  setFixedWidth(iconSize + iconGap + widest + 2);
}

// Stores its arguments first, so that change events and the connection can repeat the call, and
// then builds the icon, text, colour and tooltip from nothing.
void SaveIndicator::setStatus(SaveStatus status, StoreFailure failure) {
  _status = status;
  _failure = failure;
  const AppLocalizations *t = detail_shell_indicators::textsFor(this);
  if (t) reserveWidth(*t, status == SaveStatus::error ? saveErrorText(*t, failure) : QString());
  // Only the offline form of saved sets a tooltip; without this it would stay on under the next
  // status.
  setToolTip(QString());
  // At rest it takes no space in the bar at all.
  setVisible(status != SaveStatus::idle && t);
  // Without texts the indicator looks as it does at rest, while status() still returns the status
  // that was set.
  if (status == SaveStatus::idle || !t) {
    _iconName.clear();
    _icon->clear();
    _text->clear();
    return;
  }
  QString icon;
  QString text;
  QColor color;
  switch (status) {
    case SaveStatus::saving:
      icon = QStringLiteral("sync");
      text = t->backupStepSaving();
      color = palette().color(QPalette::PlaceholderText);
      break;
    case SaveStatus::saved:
      text = t->saved();
      if (_connection.value() == Verbinding::offline) {
        icon = QStringLiteral("cloud_off");
        color = palette().color(QPalette::PlaceholderText);
        setToolTip(t->offlineLocalTooltip());
      } else {
        icon = QStringLiteral("cloud_done");
        color = palette().color(QPalette::Highlight);
      }
      break;
    // Idle has returned above, so this takes the error status and any value not named here.
    default:
      icon = QStringLiteral("error_outline");
      text = saveErrorText(*t, failure);
      color = palette().color(QPalette::BrightText);
      break;
  }
  _iconName = icon;
  _icon->setPixmap(materialIconPixmap(icon, color, iconSize, devicePixelRatioF()));
  _text->setText(text);
  _text->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

// `parent` must not be null: it gives the texts and the size and is watched for resizes. As a
// child the cover uses the parent's rect(), which starts at 0, 0, and not its geometry().
StartupOverlay::StartupOverlay(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("startupOverlay"));
  auto *column = new QVBoxLayout(this);
  column->setAlignment(Qt::AlignCenter);
  column->setSpacing(16);
  const QColor accent = palette().color(QPalette::Highlight);
  auto *logo = new MarlowenLogo(64, accent, palette().color(QPalette::WindowText), true, this);
  column->addWidget(logo, 0, Qt::AlignHCenter);
  column->addWidget(new BusyRing(24, this), 0, Qt::AlignHCenter);
  auto *text = new QLabel(this);
  if (const AppLocalizations *t = detail_shell_indicators::textsFor(parent)) text->setText(t->startingUp());
  column->addWidget(text, 0, Qt::AlignHCenter);
  parent->installEventFilter(this);
  setGeometry(parent->rect());
  raise();
}

bool StartupOverlay::eventFilter(QObject *watched, QEvent *event) {
  // A child moves along with its parent, so only a resize needs work.
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void StartupOverlay::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // A child widget has no background of its own by default; without this fill the window would
  // show through.
  p.fillRect(rect(), palette().color(QPalette::Window));
}

AccentFadeLine::AccentFadeLine(int height, double share, QWidget *parent) : QWidget(parent), _share(share) {
  setFixedHeight(height);
}

// With a width of 300 and a share of 0.4 the fade runs from 0 to 120, and the other 180 px stay
// unpainted.
void AccentFadeLine::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QColor primary = palette().color(QPalette::Highlight);
  // The same colour with alpha 0, so only the opacity changes along the line.
  QColor clear = primary;
  clear.setAlpha(0);
  const double w = width() * _share;
  QLinearGradient g(0, 0, w, 0);
  g.setColorAt(0, primary);
  g.setColorAt(1, clear);
  p.fillRect(QRectF(0, 0, w, height()), g);
}
