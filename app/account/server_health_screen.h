#pragma once
// The operations dashboard of system administrators: the cards of server_health_model.h for the
// samples of the last 24 hours, then the retention-runs and alerts panels. A refresh loads the
// samples again and rebuilds the whole body, panels included.
#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "app/account/admin_page_frame.h"
#include "engine/infra/json.h"

class QStackedWidget;
class QToolButton;

// The trend line of one series, maximum 100; NaN values keep their slot and are bridged.
class Sparkline : public QWidget {
  Q_OBJECT
 public:
  explicit Sparkline(QList<double> values, QWidget *parent = nullptr);
  const QList<double> &values() const { return _values; }
  // The points drawn for a width and height (missing values have none).
  static QList<QPointF> points(const QList<double> &values, double width, double height);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QList<double> _values;
};

class ServerHealthScreen : public QWidget {
  Q_OBJECT
 public:
  explicit ServerHealthScreen(AdminPageContext page, QWidget *parent = nullptr);
  QCoro::Task<> load();

 private:
  void showSamples(const QList<Json> &samples);

  AdminPageContext _page;
  QStackedWidget *_body = nullptr;
  QToolButton *_refresh = nullptr;
  int _generation = 0;
};
