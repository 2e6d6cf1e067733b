#pragma once
// The row above the home window that asks for a backup while one is due: "Later" snoozes the
// reminder, "Back up now" starts a backup. It follows the settings and hides when none is due.
#include <QWidget>
#include <functional>

class AppSettings;
class QLabel;
class QPushButton;

class BackupReminderBanner : public QWidget {
  Q_OBJECT
 public:
  BackupReminderBanner(AppSettings &settings, std::function<void()> backUpNow, QWidget *parent = nullptr);
  // Shown exactly while a reminder is due; the texts follow the language, the colours the theme.
  void refresh();

 protected:
  void changeEvent(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  AppSettings &_settings;
  // Cuts the reminder's text with "…" to the room its label has.
  void elideText();

  QString _fullText;
  QLabel *_icon = nullptr;
  QLabel *_text = nullptr;
  QPushButton *_later = nullptr;
  QPushButton *_now = nullptr;
};
