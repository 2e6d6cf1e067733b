#pragma once
// Progress of the sync engine, and the observable values that carry it and the other sync state
// (revision, conflict lists, refused attachments) to the views.
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

enum class SyncFase { rust, versturen, ophalen };

// "SyncFase.rust", "SyncFase.versturen", "SyncFase.ophalen".
QString syncFaseText(SyncFase fase);

// One progress report. Reports compare by identity: every new report is a change for the listeners,
// while setting the idle value again while idle is not.
class SyncVoortgang {
 public:
  // The one idle value: rust, 0, no total, not a first fill.
  static const SyncVoortgang &idle();
  // A new report, unequal to every other.
  static SyncVoortgang report(SyncFase fase, int gedaan = 0, std::optional<int> totaal = std::nullopt,
                              bool eersteVulling = false);

  SyncFase fase() const { return _fase; }
  int gedaan() const { return _gedaan; }
  std::optional<int> totaal() const { return _totaal; }
  bool eersteVulling() const { return _eersteVulling; }
  // gedaan / totaal clamped to 0..1; none when the total is unknown or not above 0.
  std::optional<double> fractie() const;
  bool isIdle() const { return _identity == 0; }

  bool operator==(const SyncVoortgang &other) const { return _identity == other._identity; }

 private:
  SyncVoortgang() = default;
  SyncFase _fase = SyncFase::rust;
  int _gedaan = 0;
  std::optional<int> _totaal;
  bool _eersteVulling = false;
  uint64_t _identity = 0;
};

class SyncVoortgangNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  const SyncVoortgang &value() const { return _value; }
  void setValue(const SyncVoortgang &value);

 Q_SIGNALS:
  void changed(const SyncVoortgang &value);

 private:
  SyncVoortgang _value = SyncVoortgang::idle();
};

// A list of texts (note titles, folder names, file names) that notifies when set to another list.
class TextListNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  const QStringList &value() const { return _value; }
  void setValue(const QStringList &value);
  void append(const QString &entry);

 Q_SIGNALS:
  void changed(const QStringList &value);

 private:
  QStringList _value;
};

// `syncRevision`: raised by one whenever a sync changed local data or the local cache was cleared.
class RevisionNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  int value() const { return _value; }
  void raise();

 Q_SIGNALS:
  void changed(int value);

 private:
  int _value = 0;
};
