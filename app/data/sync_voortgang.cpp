/*
 * Gives each progress report its own identity, so the notifier, silent on an equal value, passes
 * on two reports with the same numbers but drops a repeated idle.
 */
#include "app/data/sync_voortgang.h"

#include <algorithm>
#include <atomic>

QString syncFaseText(SyncFase fase) {
  switch (fase) {
    case SyncFase::rust: return QStringLiteral("SyncFase.rust");
    case SyncFase::versturen: return QStringLiteral("SyncFase.versturen");
    case SyncFase::ophalen: return QStringLiteral("SyncFase.ophalen");
  }
  return {};
}

const SyncVoortgang &SyncVoortgang::idle() {
  static const SyncVoortgang value;
  return value;
}

SyncVoortgang SyncVoortgang::report(SyncFase fase, int gedaan, std::optional<int> totaal, bool eersteVulling) {
  // Starts at 1 because identity 0 marks idle; atomic, so reports made on different threads still
  // get different numbers.
  static std::atomic<uint64_t> next{1};
  SyncVoortgang v;
  v._fase = fase;
  v._gedaan = gedaan;
  v._totaal = totaal;
  v._eersteVulling = eersteVulling;
  v._identity = next.fetch_add(1);
  return v;
}

std::optional<double> SyncVoortgang::fractie() const {
  if (!_totaal || *_totaal <= 0) return std::nullopt;
  // Dividing as doubles keeps the fraction: 3 of 4 gives 0.75, while 5 of 4 is held at 1.0.
  return std::clamp(double(_gedaan) / double(*_totaal), 0.0, 1.0);
}

void SyncVoortgangNotifier::setValue(const SyncVoortgang &value) {
  if (_value == value) return;
  _value = value;
  Q_EMIT changed(_value);
}

void TextListNotifier::setValue(const QStringList &value) {
  if (_value == value) return;
  _value = value;
  Q_EMIT changed(_value);
}

void TextListNotifier::append(const QString &entry) {
  // Built on a copy: were _value changed first, setValue would find no difference and emit
  // nothing.
  QStringList next = _value;
  next << entry;
  setValue(next);
}

void RevisionNotifier::raise() {
  ++_value;
  Q_EMIT changed(_value);
}
