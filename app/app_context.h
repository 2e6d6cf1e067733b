#pragma once
// The process-wide state of the application, created once at start-up and passed down to whoever
// needs it (never reached through globals), so that one test process can host two devices.
#include <QObject>

#include "app/data/verbinding.h"

class AppContext : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Online/offline state (`verbinding`).
  VerbindingNotifier verbinding;
};
