#pragma once
// What is shown in place of a view that failed to build: an error icon, a title, a short text and
// a Reload button that rebuilds the application below the restart scope. With less than 220 by
// 160 pixels only a small error icon. Its texts come from the localisation scope above it, else
// from the platform's language, else English; it needs nothing else of the application.
#include <QWidget>
#include <functional>
#include <memory>

class AppLocalizations;
class QLabel;
class QPushButton;
class QScrollArea;

namespace detail_app_error_fallback {
// The texts of the platform's language, English where the app has no table for it.
std::unique_ptr<AppLocalizations> platformTexts();
}  // namespace detail_app_error_fallback

class AppErrorFallback : public QWidget {
  Q_OBJECT
 public:
  static constexpr int minFullWidth = 220;
  static constexpr int minFullHeight = 160;

  // `onReload` runs when Reload is pressed.
  explicit AppErrorFallback(std::function<void()> onReload, QWidget *parent = nullptr);

  bool showsFullContent() const;
  QString titleText() const;
  QPushButton *reloadButton() const { return _reload; }

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  void fillTexts();
  void chooseLayout();
  // The icons in the theme's error colour and the button's ink, drawn again for a new theme.
  void paintIcons();

  std::function<void()> _onReload;
  QScrollArea *_full = nullptr;
  QLabel *_smallIcon = nullptr;
  QLabel *_icon = nullptr;
  QLabel *_title = nullptr;
  QLabel *_body = nullptr;
  QPushButton *_reload = nullptr;
};

// Builds a view; a failure while building gives the error fallback instead.
QWidget *buildViewOrFallback(const std::function<QWidget *()> &build, std::function<void()> onReload,
                             QWidget *parent = nullptr);
