#pragma once
// The question asked before a link from a note opens something other than a web page, a mail or
// a note (a local file, a script, a custom handler): it shows the whole address and opens it only
// on an explicit "Open". Cancel is the default, so Enter or Escape open nothing.
#include <QUrl>
#include <functional>

class QMessageBox;
class QWidget;

// The dialog, not yet shown (tests read it; `askToOpenLink` runs it).
QMessageBox *buildLinkConsentBox(QWidget *parent, const QUrl &url);
// Runs the dialog modally; true when the user chose to open the link.
bool askToOpenLink(QWidget *parent, const QUrl &url);
