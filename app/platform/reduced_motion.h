#pragma once
// The desktop's "reduce motion" choice, read where the desktops keep it and followed while the
// app runs.
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

// What a kdeglobals file says: an "AnimationDurationFactor" of 0 (or less) in its [KDE] group asks
// for no animations, any other factor for animations; none when the file or the key is missing.
std::optional<bool> kdeGlobalsReduceMotion(const QString &path);

class ReducedMotion : public QObject {
  Q_OBJECT
 public:
  // Where the choice is read.
  struct Sources {
    // The freedesktop settings portal on this bus: "" for the session bus, none for no portal.
    std::optional<QString> portalBus = QString();
    // KDE's kdeglobals file; empty for none.
    QString kdeGlobals;
    // GNOME's "enable-animations" key, read directly through GSettings.
    bool gnomeKey = true;
    // The desktop running (XDG_CURRENT_DESKTOP): on KDE its own file comes before GNOME's key.
    QString currentDesktop;
  };
  // The sources of this session: the session bus, kdeglobals in XDG_CONFIG_HOME (or ~/.config),
  // GNOME's key, XDG_CURRENT_DESKTOP.
  static Sources sessionSources();

  explicit ReducedMotion(const Sources &sources, QObject *parent = nullptr);
  ~ReducedMotion() override;

  // True when the desktop asks applications for less motion, false when it says it does not; none
  // while no source has said. The portal, which speaks for the whole desktop, comes first.
  std::optional<bool> desktopReducesMotion() const;

 Q_SIGNALS:
  // The answer changed (a source answered late, or a person changed the choice).
  void changed();

 private:
  struct Private;
  std::unique_ptr<Private> _d;
};
