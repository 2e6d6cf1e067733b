#pragma once
// The link dialog: the visible text and the address of an external link, checked while typed and
// normalised (`normalizeLinkUrl`) when confirmed. Editing an existing link also offers removal.
#include <QDialog>
#include <optional>

class AppLocalizations;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

struct LinkResult {
  std::optional<QString> url;
  QString text;
  bool remove = false;
};

class LinkDialog : public QDialog {
 public:
  LinkDialog(const AppLocalizations &l10n, const QString &text, const QString &url, bool editing,
             QWidget *parent = nullptr);

  QLineEdit *textField() const { return _text; }
  QLineEdit *urlField() const { return _url; }
  QPushButton *confirmButton() const { return _confirm; }
  // The trimmed text is not empty and the address normalises.
  bool valid() const;
  // Set when the dialog was confirmed or the link deleted; none when cancelled.
  const std::optional<LinkResult> &result() const { return _result; }
  // Confirms when valid (Enter in the address field); otherwise nothing.
  void submit();

 private:
  void _refresh();

  QLineEdit *_text;
  QLineEdit *_url;
  QLabel *_error;
  QPushButton *_confirm;
  QString _invalidText;
  std::optional<LinkResult> _result;
};

// Runs the dialog; the result, or none when cancelled.
std::optional<LinkResult> showLinkDialog(QWidget *parent, const AppLocalizations &l10n, const QString &text,
                                         const QString &url, bool editing);
