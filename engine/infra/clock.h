#pragma once
// Every timer of the design (history seal, debounces, heartbeats, idle locks, tap counting)
// comes from a Clock, so that tests drive time with a fake clock instead of sleeping.
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "engine/infra/utc_time.h"

// A one-shot or repeating timer created by a Clock. Starting a running timer restarts it.
class ClockTimer : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual void start(int intervalMs) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
  void setSingleShot(bool singleShot) { _singleShot = singleShot; }
  bool isSingleShot() const { return _singleShot; }

 Q_SIGNALS:
  void timeout();

 protected:
  bool _singleShot = true;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time.
  virtual UtcTime now() const = 0;
  // Milliseconds on a steady clock, for measuring intervals (tap counting, idle time).
  virtual int64_t monotonicMs() const = 0;
  // A new stopped timer, owned by the caller (or by `parent`).
  virtual std::unique_ptr<ClockTimer> createTimer(QObject *parent = nullptr) = 0;

  // Runs `fn` once after `ms`, unless `context` is destroyed first.
  void singleShot(int ms, QObject *context, std::function<void()> fn);
  // Completes after `ms` of this clock's time.
  QCoro::Task<> sleep(int ms);

  // The real clock of the process.
  static Clock &system();
};
