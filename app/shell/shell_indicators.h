#pragma once
// Views that only report background work: the sync progress over the window (a full cover while
// a new device fills its store, a pill while a large backlog comes in), the offline chip, the
// update banner, the save state of the open note and the start-up cover.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "app/note_session/note_session.h"

class AppLocalizations;
class QLabel;
class QPushButton;
class BusyRing;
enum class AppPalette;
class QProgressBar;
class SyncVoortgang;
class SyncVoortgangNotifier;
class UpdateChecker;
class VerbindingNotifier;

enum class SyncOverlayKind { none, firstFill, backlog };

// Which overlay a progress report gets: none while idle, the cover during a first fill, the pill
// from 25 items on.
SyncOverlayKind syncOverlayFor(const SyncVoortgang &progress);
// The phase text: empty while idle.
QString syncPhaseText(const AppLocalizations &texts, const SyncVoortgang &progress);

// Lies over the window it is given (as a child of that window's parent) and follows its size.
class SyncVoortgangLaag : public QWidget {
  Q_OBJECT
 public:
  SyncVoortgangLaag(SyncVoortgangNotifier &progress, QWidget *covered);
  SyncOverlayKind shown() const { return _kind; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  void follow(const SyncVoortgang &progress);
  void place();
  void applyTexts();
  void stylePill();

  SyncVoortgangNotifier &_progress;
  QPointer<QWidget> _covered;
  QLabel *_coverTitle = nullptr;
  QLabel *_coverBody = nullptr;
  SyncOverlayKind _kind = SyncOverlayKind::none;
  QWidget *_cover = nullptr;
  QWidget *_pill = nullptr;
  QLabel *_coverPhase = nullptr;
  QLabel *_pillPhase = nullptr;
  QProgressBar *_coverBar = nullptr;
  BusyRing *_pillRing = nullptr;
};

class OfflineBadge : public QWidget {
  Q_OBJECT
 public:
  // `themePalette` gives the palette of the settings, whose tertiary colours the chip takes in the
  // light or dark variant the window shows.
  OfflineBadge(VerbindingNotifier &connection, bool compact, std::function<AppPalette()> themePalette,
               QWidget *parent = nullptr);
  // Compact: the cloud alone, without the label (the phone layout's bar).
  void setCompact(bool compact);
  bool isCompact() const { return _compact; }

 protected:
  void changeEvent(QEvent *event) override;

 private:
  void applyColours();

  std::function<void()> _follow;
  std::function<AppPalette()> _themePalette;
  QWidget *_chip = nullptr;
  QLabel *_icon = nullptr;
  QLabel *_label = nullptr;
  bool _compact = false;
};

class UpdateBanner : public QWidget {
  Q_OBJECT
 public:
  explicit UpdateBanner(UpdateChecker &checker, QWidget *parent = nullptr);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  void follow();
  void applyColours();
  UpdateChecker &_checker;
  QLabel *_icon = nullptr;
  QLabel *_text = nullptr;
  QPushButton *_download = nullptr;
};

// The active note's save state. While the server cannot be reached a saved note is on this
// computer only: no cloud with a tick then, but the offline cloud and the offline explanation.
class SaveIndicator : public QWidget {
  Q_OBJECT
 public:
  explicit SaveIndicator(VerbindingNotifier &connection, QWidget *parent = nullptr);
  // `failure`: why the save failed, shown with the status `error`.
  void setStatus(SaveStatus status, StoreFailure failure = StoreFailure::other);
  SaveStatus status() const { return _status; }
  // The icon shown now (empty while idle).
  const QString &iconName() const { return _iconName; }

 protected:
  void changeEvent(QEvent *event) override;

 private:
  static constexpr int iconSize = 16;
  static constexpr int iconGap = 4;
  void reserveWidth(const AppLocalizations &t, const QString &shown);
  VerbindingNotifier &_connection;
  SaveStatus _status = SaveStatus::idle;
  StoreFailure _failure = StoreFailure::other;
  QString _iconName;
  QLabel *_icon = nullptr;
  QLabel *_text = nullptr;
};

// A line from the primary colour to transparent over `share` of its width (the app bar's line, the
// title's underline, the accent line under the editor).
class AccentFadeLine : public QWidget {
  Q_OBJECT
 public:
  AccentFadeLine(int height, double share, QWidget *parent = nullptr);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  double _share;
};

// The opaque cover of the start-up: logo, a progress indicator and "Starting up…".
class StartupOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit StartupOverlay(QWidget *parent);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
};
