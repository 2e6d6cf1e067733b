/*
 * Tells a loopback address from other hosts, and keeps a label in its parent's corner by watching
 * the parent's events, so the parent must not be null.
 */
#include "app/widgets/dev_env_badge.h"

#include <QEvent>
#include <QHostAddress>

bool isDevelopmentBackend(const QUrl &backendUrl) {
  const QString host = backendUrl.host();
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  // Only a numeric address parses here; another host name gives a null address and counts as not
  // local, without any lookup.
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

DevEnvBadge::DevEnvBadge(QWidget *parent) : QLabel(QStringLiteral("DEV"), parent) {
  setObjectName(QStringLiteral("devEnvBadge"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAlignment(Qt::AlignCenter);
  // A fixed signal colour in both themes: it marks the environment, not a part of the page.
  setStyleSheet(QStringLiteral("QLabel#devEnvBadge { background: #c62828; color: #ffffff; font-size: 9px;"
                               " font-weight: 700; border-radius: 4px; padding: 1px 6px; }"));
  adjustSize();
  parent->installEventFilter(this);
  place();
  raise();
}

bool DevEnvBadge::eventFilter(QObject *watched, QEvent *event) {
  // A later child would be stacked above the badge, so the badge is raised again then. The event
  // still goes on to the parent.
  if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
    place();
    raise();
  }
  return QLabel::eventFilter(watched, event);
}

void DevEnvBadge::place() {
  if (QWidget *parent = parentWidget()) move(parent->width() - width() - 6, parent->height() - height() - 6);
}
