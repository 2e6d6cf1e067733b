#pragma once
// The application window as the window-management services see it: size, place, always-on-top
// state and title, and a report at the end of every move and resize. `QtWindowManager` drives a
// top-level widget; tests use a fake.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class QWidget;

class WindowManager : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // The window's client area, in logical pixels.
  virtual QRect bounds() const = 0;
  virtual void setBounds(const QRect &bounds) = 0;
  virtual void setSize(const QSize &size) = 0;
  virtual void setAlwaysOnTop(bool onTop) = 0;
  virtual void setTitle(const QString &title) = 0;
  // The areas of all screens that windows may use.
  virtual QList<QRect> availableScreens() const = 0;

 Q_SIGNALS:
  void moved();
  void resized();
};

class QtWindowManager final : public WindowManager {
  Q_OBJECT
 public:
  explicit QtWindowManager(QWidget *window, QObject *parent = nullptr);

  QRect bounds() const override;
  void setBounds(const QRect &bounds) override;
  void setSize(const QSize &size) override;
  void setAlwaysOnTop(bool onTop) override;
  void setTitle(const QString &title) override;
  QList<QRect> availableScreens() const override;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QPointer<QWidget> _window;
};
