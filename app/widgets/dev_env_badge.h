#pragma once
// A small badge laid over the whole application while it runs against a development backend (the
// local backend on this machine), so that nobody takes its accounts and notes for their real ones.
// It never takes a click and keeps to the bottom-right corner of the window.
#include <QLabel>
#include <QUrl>

// Whether `backendUrl` is a development backend: one on this machine's loopback address.
bool isDevelopmentBackend(const QUrl &backendUrl);

class DevEnvBadge : public QLabel {
  Q_OBJECT
 public:
  explicit DevEnvBadge(QWidget *parent);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void place();
};
