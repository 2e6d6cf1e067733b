#pragma once
// The frame of the read-only help pages (about, legal, tips, what's new): a top bar with the back
// arrow, the wordmark and a thin accent line, over a scrolling column of at most `maxWidth`,
// centred. The column is filled again whenever the language or the theme changes.
#include <QWidget>
#include <functional>

class AppLocalizations;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class HelpPage : public QWidget {
  Q_OBJECT
 public:
  HelpPage(int maxWidth, QWidget *parent);

  // The back arrow; by default it leaves the page as `pushHelpPage` placed it.
  std::function<void()> onClose;

 protected:
  virtual void fill(QVBoxLayout *column, const AppLocalizations &t) = 0;
  // Fills the column afresh (also right after the subclass is constructed).
  void rebuild();
  void changeEvent(QEvent *event) override;

  // Shared rows.
  QLabel *addTitle(QVBoxLayout *column, const QString &text);
  QLabel *addText(QVBoxLayout *column, const QString &text, bool muted = false);
  QColor accent() const;
  QColor muted() const;

 private:
  void scheduleRebuild();
  int _maxWidth;
  QScrollArea *_scroll;
  bool _rebuildQueued = false;
};

// Shows `page` over `from` in the nearest page stack above `from` (or as its own window when there
// is none); the page's back arrow removes it again.
void pushHelpPage(QWidget *from, HelpPage *page);
