/*
 * Turns the collector's samples into a scrolling page of cards and paints its own bars and trend
 * lines. load() empties the page stack, puts up a waiting page, awaits the samples and then adds
 * one page: an error text, a no-data text or what showSamples() builds. showSamples() gets a
 * widget-free view from buildServerHealth(); cardView() and rowView() turn that view into widgets
 * owned by their Qt parents. Loads may overlap, since the refresh button stays enabled during one,
 * and _generation decides which of them may still touch the stack.
 */
#include "app/account/server_health_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/data/account_repository.h"
#include "app/account/retention_panels.h"
#include "app/account/server_health_model.h"
#include "app/account/account_page_parts.h"
#include "app/account/admin_page_frame.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/material_icons.h"
#include "app/widgets/marlowen_logo.h"
#include "engine/infra/detached_task.h"

Q_DECLARE_LOGGING_CATEGORY(lcAdmin)

namespace detail_server_health_screen {

// The theme's error role (the palette's bright text).
QColor errorColour(const QWidget *widget) { return widget->palette().color(QPalette::BrightText); }

// One line of text that ends with an ellipsis when its room is too narrow, instead of widening
// the card.
class OneLineLabel : public QLabel {
 public:
  // With the Ignored policy the layout disregards the width of the text, so a long name takes the
  // room that is left instead of asking for more. The tooltip keeps the full text readable once it
  // is cut.
  OneLineLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(text);
  }
  QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

 protected:
  // Paints the text itself, because QLabel would clip a long line without an ellipsis. The cut is
  // worked out from the current width at each paint, so it follows a resize.
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const QRect room = contentsRect();
    p.drawText(room, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
  }
};

// Makes the small dimmed text of values, captions and the update line: nine tenths of the label's
// own size, so 10 points become 9.
QLabel *secondary(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.9);
  label->setFont(font);
  // A role, not a colour copied now: the label is made before the page has the theme's palette.
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// A bar 8 high with rounded ends, filled to `fraction`.
class MeterBar : public QWidget {
 public:
  MeterBar(double fraction, bool warn, QWidget *parent) : QWidget(parent), _fraction(fraction), _warn(warn) {
    setFixedHeight(8);
  }

 protected:
  // The full-width track goes down first and the filled part over it, so the track shows only to
  // the right of the fill.
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::Midlight));
    p.drawRoundedRect(rect(), 4, 4);
    if (_fraction <= 0) return;
    p.setBrush(_warn ? errorColour(this) : palette().color(QPalette::Highlight));
    // A bar 200 wide with fraction 0.25 is filled for 50. A fraction above 1 is not reduced here;
    // the widget's own edge cuts the surplus off.
    p.drawRoundedRect(QRectF(0, 0, width() * _fraction, height()), 4, 4);
  }

 private:
  double _fraction;
  bool _warn;
};

// Builds the widget for one row and leaves placing it to the caller. Key/value is the one kind
// that breaks out of the switch to the code below it, so a kind added to the enum without a case
// would also be shown as label and value.
QWidget *rowView(const HealthRow &row, QWidget *parent) {
  switch (row.kind) {
    case HealthRow::Kind::meter: {
      auto *box = new QWidget(parent);
      box->setObjectName(QStringLiteral("healthMeter"));
      auto *column = new QVBoxLayout(box);
      column->setContentsMargins(0, 3, 0, 3);
      column->setSpacing(3);
      auto *line = new QHBoxLayout();
      line->addWidget(new OneLineLabel(row.label, box), 1);
      line->addWidget(secondary(row.value, box));
      column->addLayout(line);
      column->addWidget(new MeterBar(row.fraction, row.warn, box));
      return box;
    }
    case HealthRow::Kind::trend: {
      auto *line = new Sparkline(row.values, parent);
      line->setObjectName(QStringLiteral("healthTrend"));
      line->setContentsMargins(0, 6, 0, 2);
      // The 8 extra pixels are the margins set above, 6 and 2. Sparkline paints inside
      // contentsRect(), so the line itself gets 28; changing a margin without this sum changes the
      // height of the curve.
      line->setFixedHeight(28 + 8);
      return line;
    }
    case HealthRow::Kind::trendGap:
    case HealthRow::Kind::gap: {
      auto *gap = new QWidget(parent);
      gap->setFixedHeight(6);
      return gap;
    }
    case HealthRow::Kind::caption: {
      auto *label = secondary(row.label, parent);
      QFont font = label->font();
      font.setBold(true);
      label->setFont(font);
      return label;
    }
    case HealthRow::Kind::container: {
      auto *box = new QWidget(parent);
      box->setObjectName(QStringLiteral("healthContainer"));
      auto *line = new QHBoxLayout(box);
      line->setContentsMargins(0, 3, 0, 3);
      auto *dot = new QLabel(box);
      // The state shows in shape as well as colour: a filled green dot when running, an outlined
      // one in the error colour when not.
      dot->setPixmap(materialIconPixmap(row.running ? QStringLiteral("circle") : QStringLiteral("circle_outlined"),
                                        row.running ? QColor(0xFF2E7D32) : errorColour(box), 10));
      line->addWidget(dot);
      auto *name = new OneLineLabel(row.label, box);
      name->setObjectName(QStringLiteral("healthContainerName"));
      line->addWidget(name, 1);
      // The figures may be empty; without a label for them the name gets the whole width.
      if (!row.value.isEmpty()) line->addWidget(secondary(row.value, box));
      return box;
    }
    case HealthRow::Kind::keyValue: break;
  }
  auto *box = new QWidget(parent);
  box->setObjectName(QStringLiteral("healthRow"));
  auto *line = new QHBoxLayout(box);
  // Dense rows have half the spacing: 1.5 above and below, 3 in all.
  if (row.dense) line->setContentsMargins(0, 2, 0, 1);
  else line->setContentsMargins(0, 3, 0, 3);
  auto *label = secondary(row.label, box);
  line->addWidget(label);
  // The stretch takes the spare width, which keeps the label at the left edge and the value at the
  // right.
  line->addStretch(1);
  auto *value = new QLabel(row.value, box);
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont font = value->font();
  font.setWeight(QFont::DemiBold);
  value->setFont(font);
  if (row.warn) account_page_parts::useErrorInk(value);
  line->addWidget(value);
  return box;
}

// Builds a card as a heading of icon and title with its rows below, in the order of the model.
QWidget *cardView(const HealthCard &card, QWidget *parent) {
  auto *box = new QWidget(parent);
  box->setObjectName(QStringLiteral("healthCard"));
  box->setAttribute(Qt::WA_StyledBackground, true);
  // The selector must match the object name set above. It also keeps the border and background to
  // the card itself; without a selector the labels and rows inside would get them too.
  box->setStyleSheet(QStringLiteral("#healthCard { border: 1px solid palette(mid); border-radius: 12px; background: palette(alternate-base); }"));
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(2);
  auto *head = new QHBoxLayout();
  auto *icon = new QLabel(box);
  icon->setPixmap(materialIconPixmap(card.icon, box->palette().color(QPalette::Highlight), 20));
  head->addWidget(icon);
  auto *title = new QLabel(card.title, box);
  title->setObjectName(QStringLiteral("healthCardTitle"));
  QFont font = title->font();
  font.setBold(true);
  title->setFont(font);
  head->addWidget(title, 1);
  column->addLayout(head);
  for (const HealthRow &row : card.rows) column->addWidget(rowView(row, box));
  return box;
}

// Makes the page for a text that stands in place of the cards; the name tells the error page from
// the no-data page.
QLabel *centred(const QString &text, const QString &name, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setContentsMargins(32, 32, 32, 32);
  return label;
}

}  // namespace detail_server_health_screen

using namespace detail_server_health_screen;

Sparkline::Sparkline(QList<double> values, QWidget *parent) : QWidget(parent), _values(std::move(values)) {}

// Spreads the samples evenly over the width and turns 0 to 100 upside down, since y grows
// downwards. For the values 0, 50, NaN, 150 at 90 by 28 the points are (0, 28), (30, 14) and (90,
// 0): the NaN gives no point but keeps its slot, and 150 is clamped to 100. Fewer than two values
// give no points, which also keeps n - 1 from being zero.
QList<QPointF> Sparkline::points(const QList<double> &values, double width, double height) {
  QList<QPointF> out;
  const qsizetype n = values.size();
  if (n < 2) return out;
  for (qsizetype i = 0; i < n; ++i) {
    if (std::isnan(values[i])) continue;
    const double share = std::clamp(values[i] / 100.0, 0.0, 1.0);
    out << QPointF(double(i) * width / double(n - 1), (1 - share) * height);
  }
  return out;
}

// Joins the points with straight lines, so a missing value is bridged by the line between its
// neighbours. The points start at 0, 0 and are shifted by the corner of the contents area to
// respect the margins.
void Sparkline::paintEvent(QPaintEvent *) {
  const QRect area = contentsRect();
  const QList<QPointF> drawn = points(_values, area.width(), area.height());
  if (drawn.isEmpty()) return;
  QPainterPath path(drawn.first() + area.topLeft());
  for (qsizetype i = 1; i < drawn.size(); ++i) path.lineTo(drawn[i] + area.topLeft());
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor colour = palette().color(QPalette::Highlight);
  colour.setAlphaF(0.9f);
  p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
}

// Builds the bar and the empty stack, then starts the first load. _body must exist before that
// call, because a QCoro task runs at once up to its first suspension and load() uses the stack
// right away.
ServerHealthScreen::ServerHealthScreen(AdminPageContext page, QWidget *parent) : QWidget(parent), _page(std::move(page)) {
  setObjectName(QStringLiteral("serverHealthScreen"));
  const AppLocalizations &t = adminTexts(parent ? parent : this);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // A window colour in the darker half of the 0 to 255 lightness scale counts as a dark theme for
  // the wordmark.
  const bool dark = palette().color(QPalette::Window).lightness() < 128;
  QHBoxLayout *actions = addAdminTopBar(this, column, new MarlowenWordmark(22, dark, palette().color(QPalette::WindowText)));
  _refresh = adminBarButton(this, QStringLiteral("refresh"), t.srvRefresh(), QStringLiteral("healthRefresh"));
  actions->addWidget(_refresh);
  connect(_refresh, &QToolButton::clicked, this, [this] { runDetached(load(), lcAdmin(), QStringLiteral("server health")); });
  _body = new QStackedWidget(this);
  column->addWidget(_body, 1);
  runDetached(load(), lcAdmin(), QStringLiteral("server health"));
}

// Replaces the page in the stack with fresh results. It can be called again while an earlier call
// still waits; the newest call wins.
QCoro::Task<> ServerHealthScreen::load() {
  QPointer<ServerHealthScreen> self(this);
  const int generation = ++_generation;
  // The whole body goes, panels included: they load again with the new samples.
  while (QWidget *old = _body->widget(0)) {
    // Removed by hand because deleteLater() leaves the page in the stack until the event loop
    // runs, and widget(0) would keep returning it without end.
    _body->removeWidget(old);
    old->deleteLater();
  }
  QWidget *waiting = addAdminWaitingPage(_body);
  // A copy held by the coroutine, so the repository stays alive during the wait even if the screen
  // goes.
  std::shared_ptr<AccountRepository> repo = _page.repo;
  std::optional<QList<Json>> samples;
  try {
    samples = co_await repo->fetchServerHealth();
  } catch (const std::exception &) {
    // Shown as the page's own error text below.
  }
  // `self` is tested first, since _generation is a member of the screen. If refresh is clicked
  // during load 1, load 2 raises the count to 2 and removes the waiting page of load 1; load 1
  // then finds 1 against 2 and stops before it touches that page.
  if (!self || generation != _generation) co_return;
  _body->removeWidget(waiting);
  waiting->deleteLater();
  const AppLocalizations &t = adminTexts(this);
  // No value means the read failed, an empty list that it worked but held nothing. The empty case
  // must not reach showSamples(), because buildServerHealth() needs at least one sample.
  if (!samples) _body->addWidget(centred(t.srvError(), QStringLiteral("healthError"), _body));
  else if (samples->isEmpty()) _body->addWidget(centred(t.srvNoData(), QStringLiteral("healthNoData"), _body));
  else showSamples(*samples);
}

// Builds the results page and adds it to the stack, which load() has emptied, so it becomes the
// current page. `samples` must not be empty.
void ServerHealthScreen::showSamples(const QList<Json> &samples) {
  const AppLocalizations &t = adminTexts(this);
  const ServerHealthView view = buildServerHealth(samples, t);
  auto *scroll = new QScrollArea(_body);
  scroll->setObjectName(QStringLiteral("healthBody"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *outer = new QWidget(scroll);
  auto *centre = new QHBoxLayout(outer);
  centre->setContentsMargins(16, 16, 16, 28);
  auto *content = new QWidget(outer);
  // On a wide window the cards stop growing at 620 instead of stretching their rows across the
  // screen.
  content->setMaximumWidth(620);
  centre->addWidget(content);
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  if (view.lastUpdated) {
    auto *updated = secondary(*view.lastUpdated, content);
    updated->setObjectName(QStringLiteral("healthUpdated"));
    column->addWidget(updated);
  }
  for (const HealthCard &card : view.cards) column->addWidget(cardView(card, content));
  column->addWidget(new RetentionRunsPanel(_page.repo, content));
  column->addWidget(new OpsAlertsPanel(_page.repo, content));
  // Takes the height left over on a tall window, so the cards keep their own height at the top.
  column->addStretch(1);
  scroll->setWidget(outer);
  _body->addWidget(scroll);
}
