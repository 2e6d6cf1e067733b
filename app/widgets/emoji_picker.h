#pragma once
// The emoji picker dialog: a category bar (recent emoji first), an 8-column grid drawn with the
// colour emoji font, and a bottom bar with skin tones, search and backspace. Picking an emoji
// closes the dialog with it; the last 28 picks form the recent category.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

class EmojiCatalog;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QListView;
class QStandardItemModel;

class EmojiPickerDialog final : public QDialog {
 public:
  EmojiPickerDialog(const EmojiCatalog &catalog, QWidget *parent = nullptr);
  const std::optional<QString> &picked() const { return _picked; }
  QLineEdit *searchField() const { return _search; }
  QListView *grid() const { return _grid; }
  // Shows a category: -1 the recent emoji, else a group of the catalog.
  void showCategory(int index);
  void pick(const QString &emoji);
  int skinTone() const { return _tone; }
  void setSkinTone(int tone);

 private:
  void fill(const QStringList &emoji, const QStringList &names);
  void runSearch();

  const EmojiCatalog &_catalog;
  QListView *_grid;
  QStandardItemModel *_model;
  QLineEdit *_search;
  QLabel *_empty;
  QButtonGroup *_categories;
  int _category = -1;
  int _tone = 0;  // 0 none, 1..5 light to dark
  std::optional<QString> _picked;
};

// The recently picked emoji, newest first, at most 28.
QStringList &recentEmoji();
void rememberRecentEmoji(const QString &emoji);

QCoro::Task<std::optional<QString>> showEmojiPickerDialog(QWidget *context);
