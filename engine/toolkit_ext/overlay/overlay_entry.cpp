/*
 * Keeps an entry's mounted flag, signalling its changes, and writes a short label for it.
 */
#include "engine/toolkit_ext/overlay/overlay_entry.h"

OverlayEntry::OverlayEntry(Builder builder, QObject *parent) : QObject(parent), _builder(std::move(builder)) {}

void OverlayEntry::setMounted(bool mounted) {
  if (mounted == _mounted) return;
  _mounted = mounted;
  Q_EMIT mountedChanged(mounted);
}

QString OverlayEntry::toString() const {
  // The low 20 bits fit five hex digits; a shorter value such as a30 becomes 00a30.
  const auto identity = QString::number(quintptr(this) & 0xfffff, 16).rightJustified(5, QLatin1Char('0'));
  return QStringLiteral("OverlayEntry#") + identity + QStringLiteral("(opaque: false; maintainState: false)");
}
