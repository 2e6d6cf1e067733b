/*
 * Turns on debug output for one logging category and gathers its messages in a list shared by all
 * instances. The constructor empties that list and installs a filter and a message handler; the
 * destructor puts the previous ones back, so captures must end in reverse order.
 */
#pragma once
// Collects the debug lines of the engine's "editor" channel while it lives, for tests that check
// which reason a check logged.
#include <QLoggingCategory>
#include <QStringList>

class EditorLogCapture {
 public:
  EditorLogCapture() {
    _lines().clear();
    _previousFilter = QLoggingCategory::installFilter(&EditorLogCapture::_filter);
    _previousHandler = qInstallMessageHandler(&EditorLogCapture::_handler);
  }
  ~EditorLogCapture() {
    qInstallMessageHandler(_previousHandler);
    QLoggingCategory::installFilter(_previousFilter);
  }
  QStringList take() {
    QStringList lines = _lines();
    _lines().clear();
    return lines;
  }

 private:
  // Static because Qt takes plain function pointers, which carry no object.
  static QStringList &_lines() {
    static QStringList lines;
    return lines;
  }
  static void _filter(QLoggingCategory *category) {
    if (qstrcmp(category->categoryName(), "editor") == 0) category->setEnabled(QtDebugMsg, true);
  }
  static void _handler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtDebugMsg && context.category && qstrcmp(context.category, "editor") == 0) _lines().append(message);
  }

  QLoggingCategory::CategoryFilter _previousFilter = nullptr;
  QtMessageHandler _previousHandler = nullptr;
};
