#pragma once
// The contact page: the user picks the kind of message, fills in a subject, a description and the
// questions that fit that kind, may attach one file and allow an e-mail back, and sends it all in
// one call of `ContactRepository::submit`.
#include <QHash>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "engine/infra/json.h"

class BackendClient;
class ContactRepository;
class FilePicker;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

enum class _Type { problem, idea, question, account, other };

class ContactScreen : public QWidget {
  Q_OBJECT
 public:
  // `context` travels with every message; `picker` may be null (no attachment then).
  ContactScreen(std::unique_ptr<ContactRepository> repo, Json context, FilePicker *picker, QWidget *parent = nullptr);
  ~ContactScreen() override;

  // The back arrow, and the end of a sent message (after its notice).
  std::function<void()> onClose;
  // A notice that must outlive the page (the thanks after sending); the page's own notice line
  // when not set.
  std::function<void(const QString &)> onSentNotice;

 private:
  void chooseKind(_Type kind);
  void buildForm();
  QLineEdit *extraField(const QString &key);
  void pickAttachment();
  void showAttachment();
  void submit();
  void setSending(bool sending);
  void notify(const QString &text);

  std::unique_ptr<ContactRepository> _repo;
  Json _context;
  FilePicker *_picker;
  std::optional<_Type> _kind;
  QButtonGroup *_kinds = nullptr;
  QWidget *_form = nullptr;  // everything after the kind chooser
  QVBoxLayout *_formColumn = nullptr;
  QLineEdit *_subject = nullptr;
  QPlainTextEdit *_body = nullptr;
  QHash<QString, QLineEdit *> _extras;
  QStringList _extrasShown;  // keys in the order first shown
  QComboBox *_severity = nullptr;
  QComboBox *_category = nullptr;
  QCheckBox *_allowContact = nullptr;
  QPushButton *_attach = nullptr;
  QLabel *_fileName = nullptr;
  QToolButton *_removeFile = nullptr;
  QPushButton *_send = nullptr;
  QLabel *_notice = nullptr;
  bool _sending = false;
  QString _attachName;
  QByteArray _attachBytes;
  QString _attachMime;
};
