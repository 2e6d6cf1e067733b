#pragma once
// Finds English left on screens shown in another language: every text a person reads or hears
// (label and button texts, tooltips, accessible names, placeholders, window titles, menu entries,
// rows of lists) of every window on show, checked word by word. A word is English when the
// English message table uses it and the other language's table does not; brand names, numbers,
// single letters (key names) and words both languages share pass by that rule alone.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include "engine/infra/json.h"

namespace english_left {

// The lower-case words of `text`: runs of letters (an apostrophe inside a word keeps it whole).
inline QStringList wordsOf(const QString &text) {
  static const QRegularExpression word(QStringLiteral("\\p{L}+(?:['\u2019]\\p{L}+)*"));
  QStringList words;
  for (const auto &m : word.globalMatch(text)) words << m.captured(0).toLower();
  return words;
}

// Every word of a message file's texts, placeholders left out.
inline QSet<QString> wordsOfMessageFile(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const Json messages = Json::parse(file.readAll().toStdString(), nullptr, false);
  static const QRegularExpression placeholder(QStringLiteral("\\{\\w+(?:, plural,)?"));
  QSet<QString> words;
  if (!messages.is_object()) return words;
  for (auto it = messages.begin(); it != messages.end(); ++it) {
    if (it.key().empty() || it.key()[0] == '@' || !it.value().is_string()) continue;
    QString text = QString::fromStdString(it.value().get<std::string>());
    text.replace(placeholder, QStringLiteral(" "));
    // The plural forms' markers.
    text.replace(QRegularExpression(QStringLiteral("\\b(one|other)\\{")), QStringLiteral(" "));
    for (const QString &w : wordsOf(text)) words.insert(w);
  }
  return words;
}

struct Words {
  QSet<QString> english;
  QSet<QString> other;
};

// The words of the English table and of `language`'s table of the app.
inline Words wordsFor(const QString &language) {
  const QString dir = QStringLiteral(MARLOWEN_SOURCE_DIR "/app/l10n/app_");
  return {wordsOfMessageFile(dir + QStringLiteral("en.arb")),
          wordsOfMessageFile(dir + language + QStringLiteral(".arb"))};
}

struct Shown {
  QString where;  // class, object name and what kind of text
  QString text;
};

inline QString plain(const QString &text) {
  if (!Qt::mightBeRichText(text)) return text;
  QTextDocument document;
  document.setHtml(text);
  return document.toPlainText();
}

inline QString describe(const QObject *o, const char *what) {
  return QStringLiteral("%1#%2 %3")
      .arg(QString::fromLatin1(o->metaObject()->className()), o->objectName(), QString::fromLatin1(what));
}

inline void addActions(QList<Shown> &shown, const QWidget *owner, const QList<QAction *> &actions) {
  for (const QAction *a : actions) {
    if (a->isSeparator() || !a->isVisible()) continue;
    shown.append({describe(owner, "action ") + a->objectName(), a->text()});
    shown.append({describe(owner, "action tooltip ") + a->objectName(), a->toolTip()});
  }
}

// Every text of `root` and the widgets in it that are on show.
inline QList<Shown> shownTexts(QWidget *root) {
  QList<Shown> shown;
  QList<QWidget *> widgets = root->findChildren<QWidget *>();
  widgets.prepend(root);
  for (QWidget *w : widgets) {
    if (!w->isVisible()) continue;
    if (w->isWindow()) shown.append({describe(w, "title"), w->windowTitle()});
    shown.append({describe(w, "tooltip"), plain(w->toolTip())});
    shown.append({describe(w, "accessible name"), w->accessibleName()});
    shown.append({describe(w, "accessible description"), w->accessibleDescription()});
    if (auto *label = qobject_cast<QLabel *>(w)) shown.append({describe(w, "text"), plain(label->text())});
    if (auto *button = qobject_cast<QAbstractButton *>(w)) shown.append({describe(w, "text"), button->text()});
    if (auto *field = qobject_cast<QLineEdit *>(w)) {
      shown.append({describe(w, "placeholder"), field->placeholderText()});
      addActions(shown, w, field->actions());
    }
    if (auto *edit = qobject_cast<QTextEdit *>(w)) shown.append({describe(w, "placeholder"), edit->placeholderText()});
    if (auto *edit = qobject_cast<QPlainTextEdit *>(w))
      shown.append({describe(w, "placeholder"), edit->placeholderText()});
    if (auto *box = qobject_cast<QGroupBox *>(w)) shown.append({describe(w, "title"), box->title()});
    if (auto *combo = qobject_cast<QComboBox *>(w))
      for (int i = 0; i < combo->count(); ++i) shown.append({describe(w, "entry"), combo->itemText(i)});
    if (auto *tabs = qobject_cast<QTabBar *>(w))
      for (int i = 0; i < tabs->count(); ++i) {
        shown.append({describe(w, "tab"), tabs->tabText(i)});
        shown.append({describe(w, "tab tooltip"), tabs->tabToolTip(i)});
      }
    if (auto *menu = qobject_cast<QMenu *>(w)) {
      shown.append({describe(w, "title"), menu->title()});
      addActions(shown, w, menu->actions());
    }
    if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->model()) {
      const QAbstractItemModel *model = view->model();
      for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, view->rootIndex());
        shown.append({describe(w, "row"), index.data(Qt::DisplayRole).toString()});
        shown.append({describe(w, "row tooltip"), index.data(Qt::ToolTipRole).toString()});
      }
    }
  }
  return shown;
}

// What every window on show holds.
inline QList<Shown> shownTextsOfAllWindows() {
  QList<Shown> shown;
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top->isVisible()) shown << shownTexts(top);
  return shown;
}

// The texts whose words include English ones, each with those words; `content` is what the person
// wrote or named (note titles, addresses), left out before the words are looked at.
inline QStringList englishIn(const QList<Shown> &shown, const Words &words, const QStringList &content = {}) {
  QStringList found;
  for (const Shown &s : shown) {
    QString text = s.text;
    for (const QString &c : content) text.replace(c, QStringLiteral(" "), Qt::CaseInsensitive);
    QStringList english;
    for (const QString &w : wordsOf(text))
      if (w.size() > 1 && words.english.contains(w) && !words.other.contains(w) && !english.contains(w)) english << w;
    if (!english.isEmpty())
      found << QStringLiteral("%1: \"%2\" (%3)").arg(s.where, s.text.left(80), english.join(QStringLiteral(", ")));
  }
  found.removeDuplicates();
  return found;
}

}  // namespace english_left
