/*
 * Fills two cards on an admin page, one with the latest retention runs and one with the operations
 * alerts. Each constructor has card() lay out title, hint and a busy bar, then starts a detached
 * coroutine. That coroutine awaits the repository, checks that the panel still exists, removes the
 * bar and appends either one row per item or a single empty-list label to the same layout. The
 * small label builders give both lists the same fixed columns, so rows line up without a grid.
 */
#include "app/account/retention_panels.h"

#include <QGridLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/data/account_repository.h"
#include "app/account/account_page_parts.h"
#include "app/account/admin_page_frame.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/material_icons.h"
#include "engine/infra/detached_task.h"

Q_DECLARE_LOGGING_CATEGORY(lcAdmin)

namespace detail_retention_panels {

// Shown in the viewer's local time: 2024-03-05 14:07 UTC reads 05-03-24 15:07 on a machine at
// UTC+1.
QString runStamp(const UtcTime &time) { return time.toDateTime().toLocalTime().toString(QStringLiteral("dd-MM-yy HH:mm")); }

// Scales the inherited font, so it needs one sized in points: pointSizeF() is -1 for a font set in
// pixels.
QLabel *small(const QString &text, QWidget *parent, bool secondary = true) {
  auto *label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.9);
  label->setFont(font);
  // A role, not a colour copied now: the label is made before the page has the theme's palette.
  if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// The text is cut once, with the metrics the label has now. A later change of font or width would
// need a new elidedText call from the full text, which the label doesn't keep.
QLabel *fixed(const QString &text, int width, QWidget *parent) {
  auto *label = new QLabel(parent);
  label->setFixedWidth(width);
  label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, width));
  return label;
}

// The colour is baked into the pixmap, so unlike the role used in small() it doesn't follow a
// later palette change. Top alignment keeps the icon beside the first line when the row's text
// wraps.
QLabel *icon(const QString &name, const QColor &color, QWidget *parent) {
  auto *label = new QLabel(parent);
  label->setFixedWidth(16);
  label->setPixmap(materialIconPixmap(name, color, 16));
  label->setAlignment(Qt::AlignTop);
  return label;
}

// The card: title, hint and the place of the result (a progress bar until it is there).
QVBoxLayout *card(QWidget *panel, const QString &name, const QString &title, const QString &hint) {
  panel->setObjectName(name);
  // A QWidget subclass doesn't paint a style sheet's border or background by itself; this
  // attribute makes it do so.
  panel->setAttribute(Qt::WA_StyledBackground, true);
  // The selector on the object name limits the border to the panel. A bare rule would be inherited
  // by the labels and rows inside it.
  panel->setStyleSheet(QStringLiteral("#%1 { border: 1px solid palette(mid); border-radius: 12px; }").arg(name));
  // Passing the panel installs the layout on it. The loaders cast panel->layout() back to
  // QVBoxLayout, so the type here and there must stay the same.
  auto *column = new QVBoxLayout(panel);
  column->setContentsMargins(16, 12, 16, 14);
  auto *heading = new QLabel(title, panel);
  QFont font = heading->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.15);
  heading->setFont(font);
  column->addWidget(heading);
  auto *explain = small(hint, panel);
  explain->setWordWrap(true);
  column->addWidget(explain);
  auto *progress = new QProgressBar(panel);
  progress->setObjectName(QStringLiteral("panelLoading"));
  // An empty range makes the bar a busy indicator, as no progress figure is known.
  progress->setRange(0, 0);
  progress->setFixedHeight(4);
  progress->setTextVisible(false);
  column->addWidget(progress);
  return column;
}

// Deleted at once, which also takes the bar out of the layout before the rows are added. Without a
// bar this deletes null, which does nothing.
void dropProgress(QWidget *panel) { delete panel->findChild<QProgressBar *>(QStringLiteral("panelLoading")); }

// Both parameters are taken by value so the coroutine frame owns them while suspended; the
// QPointer turns null if the panel is destroyed meanwhile.
QCoro::Task<> loadRuns(QPointer<QWidget> panel, std::shared_ptr<AccountRepository> repo) {
  std::optional<QList<RetentionRun>> runs;
  try {
    runs = co_await repo->fetchRetentionRuns();
  } catch (const std::exception &) {
    // Not an error here: the panel says nothing has run.
  }
  // Must come before anything that touches the panel. Nothing below suspends again, so one check
  // is enough.
  if (!panel) co_return;
  const AppLocalizations &t = adminTexts(panel);
  dropProgress(panel);
  auto *column = static_cast<QVBoxLayout *>(panel->layout());
  if (!runs || runs->isEmpty()) {
    auto *none = new QLabel(t.srvRetentionNone(), panel);
    none->setObjectName(QStringLiteral("retentionNone"));
    none->setWordWrap(true);
    account_page_parts::useErrorInk(none);
    column->addWidget(none);
    co_return;
  }
  // Read after the load, because icon() needs a finished colour and not a palette role.
  const QColor primary = panel->palette().color(QPalette::Highlight);
  // The theme's error role (the palette's bright text).
  const QColor error = panel->palette().color(QPalette::BrightText);
  for (const RetentionRun &run : *runs) {
    auto *line = new QWidget(panel);
    line->setObjectName(QStringLiteral("retentionRun"));
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    // The columns stand side by side at their widths: the icon 16, the time 108, the task 76.
    row->setSpacing(0);
    row->addWidget(icon(run.ok ? QStringLiteral("check_circle") : QStringLiteral("error"),
                        run.ok ? primary : error, line));
    row->addWidget(fixed(runStamp(run.ranAt), 108, line));
    // A task without a translation shows its raw key, so a new kind of run still appears, cut to
    // 76 pixels if long.
    const QString task = run.task == QLatin1String("trash")     ? t.srvRetentionTrash()
                         : run.task == QLatin1String("consent") ? t.srvRetentionConsent()
                                                                : run.task;
    row->addWidget(fixed(task, 76, line));
    QString summary = run.summary();
    if (run.result && run.result->is_object()) {
      auto kept = run.result->find("storageKept");
      // A missing or non-numeric count becomes 0 and adds nothing to the summary; a fraction is
      // truncated, so 0.7 adds nothing either.
      const int64_t n = kept != run.result->end() && kept->is_number() ? int64_t(kept->get<double>()) : 0;
      if (n >= 1) summary += QStringLiteral(" · ") + t.srvRetentionKept(n);
    }
    auto *text = small(summary, line);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    column->addWidget(line);
  }
}

// Takes the same steps as loadRuns, but its empty text is an ordinary secondary label, without the
// useErrorInk call made there.
QCoro::Task<> loadAlerts(QPointer<QWidget> panel, std::shared_ptr<AccountRepository> repo) {
  std::optional<QList<OpsAlert>> alerts;
  try {
    alerts = co_await repo->fetchOpsAlerts();
  } catch (const std::exception &) {
    // Not an error here: the panel says no alert was sent.
  }
  if (!panel) co_return;
  const AppLocalizations &t = adminTexts(panel);
  dropProgress(panel);
  auto *column = static_cast<QVBoxLayout *>(panel->layout());
  if (!alerts || alerts->isEmpty()) {
    auto *none = small(t.srvAlertsNone(), panel);
    none->setObjectName(QStringLiteral("alertsNone"));
    column->addWidget(none);
    co_return;
  }
  for (const OpsAlert &alert : *alerts) {
    auto *line = new QWidget(panel);
    line->setObjectName(QStringLiteral("opsAlert"));
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    // The columns stand side by side at their widths: the bell 16, the time 108, the key 100.
    row->setSpacing(0);
    row->setAlignment(Qt::AlignTop);
    row->addWidget(icon(QStringLiteral("notifications_active"), panel->palette().color(QPalette::BrightText), line));
    row->addWidget(fixed(runStamp(alert.lastSentAt), 108, line));
    row->addWidget(fixed(alert.key, 100, line));
    // Counts suppressed repeats too: 3 sent and 12 suppressed are shown as 15.
    row->addWidget(small(t.srvAlertsTimes(alert.sendCount + alert.suppressedCount), line), 1);
    column->addWidget(line);
  }
}

}  // namespace detail_retention_panels

using namespace detail_retention_panels;

// card() has to run before the loader: a QCoro task starts at once and may get past its await
// before this constructor returns, and it then needs the layout and the bar.
RetentionRunsPanel::RetentionRunsPanel(std::shared_ptr<AccountRepository> repo, QWidget *parent) : QWidget(parent) {
  const AppLocalizations &t = adminTexts(parent ? parent : this);
  card(this, QStringLiteral("retentionRuns"), t.srvRetentionTitle(), t.srvRetentionHint());
  runDetached(loadRuns(this, std::move(repo)), lcAdmin(), QStringLiteral("retention runs"));
}

OpsAlertsPanel::OpsAlertsPanel(std::shared_ptr<AccountRepository> repo, QWidget *parent) : QWidget(parent) {
  const AppLocalizations &t = adminTexts(parent ? parent : this);
  card(this, QStringLiteral("opsAlerts"), t.srvAlertsTitle(), t.srvAlertsHint());
  runDetached(loadAlerts(this, std::move(repo)), lcAdmin(), QStringLiteral("alerts"));
}
