/*
 * Builds a contact form whose fields depend on the kind of message chosen, and sends it with an
 * optional attachment. The kinds() table drives the page: the constructor makes a radio button
 * from each row, and chooseKind stores the choice and has buildForm lay out that row's fields. The
 * input widgets outlive each layout, so text survives a change of kind. submit checks and gathers
 * the input, then hands it to the repository in a detached task, while _sending holds off a second
 * send and a change of kind. Both detached tasks check a QPointer to the screen after waiting.
 */
#include "app/account/contact_screen.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/data/contact_repository.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/platform/file_picker.h"
#include "app/theme/material_icons.h"
#include "app/widgets/busy_ring.h"
#include "app/widgets/marlowen_logo.h"
#include "engine/infra/detached_task.h"

Q_LOGGING_CATEGORY(lcContact, "contact")

namespace detail_contact_screen {

// 10 × 1024 × 1024 bytes. submit refuses only what is larger, so a file of exactly this size
// passes.
constexpr qint64 maxAttachmentBytes = 10'485'760;

using Text = QString (AppLocalizations::*)() const;

// One kind of message and its texts. The texts are pointers to member functions, so the table can
// be static while the language is settled only when a text is called on an AppLocalizations. name
// is the untranslated code that submit sends as the type.
struct KindRow {
  _Type kind;
  const char *name;
  Text radio;
  Text intro;
  Text bodyLabel;
  Text bodyHint;
  QStringList extras;  // text field keys, "severity" and "category" for the dropdowns
};

// The rows must stand in the order of the numeric values of _Type, starting at 0, because rowOf
// uses the value as an index. A new kind inserted elsewhere would give other kinds the wrong texts
// and fields.
const QList<KindRow> &kinds() {
  static const QList<KindRow> rows{
      {_Type::problem, "problem", &AppLocalizations::contactTypeProblem, &AppLocalizations::contactIntroProblem,
       &AppLocalizations::contactDescription, &AppLocalizations::contactDescProblemHint,
       {"expected", "frequency", "severity", "where"}},
      {_Type::idea, "idea", &AppLocalizations::contactTypeIdea, &AppLocalizations::contactIntroIdea,
       &AppLocalizations::contactDescription, &AppLocalizations::contactDescIdeaHint,
       {"problemSolved", "forWhom", "importance", "example"}},
      {_Type::question, "question", &AppLocalizations::contactTypeQuestion, &AppLocalizations::contactIntroQuestion,
       &AppLocalizations::contactQuestion, &AppLocalizations::contactDescGeneralHint, {"whereApp"}},
      {_Type::account, "account", &AppLocalizations::contactTypeAccount, &AppLocalizations::contactIntroAccount,
       &AppLocalizations::contactDescription, &AppLocalizations::contactDescGeneralHint, {"category"}},
      {_Type::other, "other", &AppLocalizations::contactTypeOther, &AppLocalizations::contactIntroOther,
       &AppLocalizations::contactDescription, &AppLocalizations::contactDescGeneralHint, {}},
  };
  return rows;
}

// The reference stays valid for the whole run, since kinds() returns a static list that is not
// changed.
const KindRow &rowOf(_Type kind) { return kinds()[int(kind)]; }

// Each key in a row's extras needs an entry here, except "severity" and "category", which
// buildForm and submit label themselves. An unknown key would yield a null member pointer, and
// calling through that is undefined.
QString extraLabel(const AppLocalizations &t, const QString &key) {
  static const QHash<QString, Text> labels{
      {"expected", &AppLocalizations::contactExpected},      {"frequency", &AppLocalizations::contactFrequency},
      {"where", &AppLocalizations::contactWhere},            {"whereApp", &AppLocalizations::contactWhereApp},
      {"problemSolved", &AppLocalizations::contactProblemSolved}, {"forWhom", &AppLocalizations::contactForWhom},
      {"importance", &AppLocalizations::contactImportance},  {"example", &AppLocalizations::contactExample},
  };
  return (t.*labels.value(key))();
}

// Each option pairs a fixed code with its translated text. The code is stored as item data, so
// submit can send "blocking" whatever the language on screen. The box has no parent until a layout
// adopts it.
QComboBox *dropdown(const QList<std::pair<const char *, QString>> &options, const QString &name) {
  auto *box = new QComboBox;
  box->setObjectName(name);
  for (const auto &[code, text] : options) box->addItem(text, QString::fromLatin1(code));
  // submit tests for an index of 0 or more, so an untouched box adds nothing to the message.
  box->setCurrentIndex(-1);  // none chosen until the user picks one
  return box;
}

// A label above its field, kept together so the pair moves and hides as one.
QWidget *labelled(const QString &label, QWidget *field) {
  auto *row = new QWidget;
  auto *column = new QVBoxLayout(row);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(new QLabel(label, row));
  // Adding the field to the layout makes row its parent. Deleting row would therefore delete the
  // field too, which is why buildForm moves the fields out first.
  column->addWidget(field);
  return row;
}

}  // namespace detail_contact_screen

using namespace detail_contact_screen;

ContactScreen::ContactScreen(std::unique_ptr<ContactRepository> repo, Json context, FilePicker *picker, QWidget *parent)
    : QWidget(parent), _repo(std::move(repo)), _context(std::move(context)), _picker(picker) {
  setObjectName(QStringLiteral("contactScreen"));
  const AppLocalizations &t = AppLocalizations::of(parent ? static_cast<QObject *>(parent) : this);
  const QColor ink = palette().color(QPalette::WindowText);
  const QColor accent = palette().color(QPalette::Highlight);
  const QColor muted = palette().color(QPalette::PlaceholderText);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *bar = new QHBoxLayout;
  bar->setContentsMargins(8, 8, 8, 0);
  auto *back = new QToolButton(this);
  back->setObjectName(QStringLiteral("contactBack"));
  back->setAutoRaise(true);
  back->setIcon(materialIcon(QStringLiteral("arrow_back"), ink, 22));
  connect(back, &QToolButton::clicked, this, [this] {
    if (onClose) onClose();
  });
  bar->addWidget(back);
  bar->addWidget(new MarlowenWordmark(22, palette().color(QPalette::Window).lightness() < 128, ink, this));
  bar->addStretch(1);
  outer->addLayout(bar);

  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll, 1);
  _notice = new QLabel(this);
  _notice->setObjectName(QStringLiteral("contactNotice"));
  _notice->setWordWrap(true);
  _notice->setMargin(12);
  _notice->hide();
  // Placed below the scroll area rather than in it, so a message stays in view however far the
  // page is scrolled.
  outer->addWidget(_notice);

  auto *page = new QWidget;
  auto *centre = new QHBoxLayout(page);
  auto *body = new QWidget(page);
  body->setMaximumWidth(640);
  centre->addStretch(1);
  // On a narrow window the body takes nearly all the width, 100 of 102 parts. Once it reaches its
  // maximum of 640 the two equal stretches share what is left and keep it centred.
  centre->addWidget(body, 100);
  centre->addStretch(1);
  auto *column = new QVBoxLayout(body);
  column->setSpacing(10);
  auto *title = new QLabel(t.contactTitle(), body);
  QFont big = title->font();
  // A base size of 10 points gives a title of 16.
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  title->setFont(big);
  column->addWidget(title);
  auto *intro = new QLabel(t.contactIntro(), body);
  intro->setWordWrap(true);
  column->addWidget(intro);
  auto *privacy = new QHBoxLayout;
  auto *lock = new QLabel(body);
  lock->setPixmap(materialIconPixmap(QStringLiteral("lock_outline"), muted, 16));
  privacy->addWidget(lock, 0, Qt::AlignTop);
  auto *note = new QLabel(t.contactPrivacyNote(), body);
  note->setWordWrap(true);
  note->setStyleSheet(QStringLiteral("color: %1;").arg(muted.name()));
  privacy->addWidget(note, 1);
  column->addLayout(privacy);
  auto *line = new QFrame(body);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(accent.name()));
  column->addWidget(line);
  column->addWidget(new QLabel(t.contactChooser(), body));
  _kinds = new QButtonGroup(this);
  for (const KindRow &row : kinds()) {
    auto *radio = new QRadioButton((t.*row.radio)(), body);
    radio->setObjectName(QStringLiteral("contactKind_") + QString::fromLatin1(row.name));
    // The button's id is the kind's numeric value, which lets the click handler cast it back and
    // chooseKind find the button again.
    _kinds->addButton(radio, int(row.kind));
    column->addWidget(radio);
  }
  connect(_kinds, &QButtonGroup::idClicked, this, [this](int id) { chooseKind(_Type(id)); });

  // The fields live as long as the page; the form shows those of the chosen kind.
  _form = new QWidget(body);
  _formColumn = new QVBoxLayout(_form);
  _formColumn->setContentsMargins(0, 0, 0, 0);
  // Stays hidden until a first kind is chosen; buildForm shows it.
  _form->hide();
  column->addWidget(_form);
  column->addStretch(1);
  _subject = new QLineEdit(_form);
  _subject->setObjectName(QStringLiteral("contactSubject"));
  _subject->setPlaceholderText(t.contactSubjectHint());
  _body = new QPlainTextEdit(_form);
  _body->setObjectName(QStringLiteral("contactBody"));
  // Room for five lines of text plus 16 pixels: with a line spacing of 18 the height is 106.
  _body->setFixedHeight(_body->fontMetrics().lineSpacing() * 5 + 16);
  _severity = dropdown({{"blocking", t.contactSeverityBlocking()},
                        {"annoying", t.contactSeverityAnnoying()},
                        {"small", t.contactSeveritySmall()}},
                       QStringLiteral("contactSeverity"));
  _category = dropdown({{"login", t.contactAccountLogin()},
                        {"billing", t.contactAccountBilling()},
                        {"sync", t.contactAccountSync()},
                        {"delete", t.contactAccountDelete()},
                        {"other", t.contactAccountOther()}},
                       QStringLiteral("contactCategory"));
  _attach = new QPushButton(materialIcon(QStringLiteral("attach_file"), ink, 18), t.contactAttach(), _form);
  _attach->setObjectName(QStringLiteral("contactAttach"));
  connect(_attach, &QPushButton::clicked, this, &ContactScreen::pickAttachment);
  _fileName = new QLabel(_form);
  _fileName->setObjectName(QStringLiteral("contactFileName"));
  _removeFile = new QToolButton(_form);
  _removeFile->setObjectName(QStringLiteral("contactRemoveFile"));
  _removeFile->setIcon(materialIcon(QStringLiteral("close"), ink, 18));
  _removeFile->setToolTip(t.delete_());
  // An empty name is what showAttachment and submit take to mean that there is no file, so the
  // name must be cleared along with the bytes.
  connect(_removeFile, &QToolButton::clicked, this, [this] {
    _attachName.clear();
    _attachBytes.clear();
    _attachMime.clear();
    showAttachment();
  });
  _allowContact = new QCheckBox(t.contactAllowContact(), _form);
  _allowContact->setObjectName(QStringLiteral("contactAllowContact"));
  // Marks the widgets that buildForm has to rescue from a row before deleting it. The checkbox and
  // the send button need no mark, because they are put straight into the form's layout and never
  // into a row.
  for (QWidget *kept : {static_cast<QWidget *>(_subject), static_cast<QWidget *>(_body),
                        static_cast<QWidget *>(_severity), static_cast<QWidget *>(_category),
                        static_cast<QWidget *>(_attach), static_cast<QWidget *>(_fileName),
                        static_cast<QWidget *>(_removeFile)})
    kept->setProperty("kept", true);
  _send = new QPushButton(t.contactSend(), _form);
  _send->setObjectName(QStringLiteral("contactSend"));
  connect(_send, &QPushButton::clicked, this, &ContactScreen::submit);
  // The scroll area becomes the owner of page, which until here has no parent.
  scroll->setWidget(page);
}

// Defined here, where the included header makes ContactRepository a complete type; the unique_ptr
// needs that to delete it.
ContactScreen::~ContactScreen() = default;

void ContactScreen::chooseKind(_Type kind) {
  // The click has already moved the mark to another radio button, so it is set back to the kind
  // being sent. setChecked does not emit idClicked, so this does not call chooseKind again.
  if (_sending) {
    if (_kind) _kinds->button(int(*_kind))->setChecked(true);
    return;
  }
  _kind = kind;
  buildForm();
}

QLineEdit *ContactScreen::extraField(const QString &key) {
  // A field is made the first time its kind is laid out and reused from then on, which is how its
  // text survives a change of kind.
  if (QLineEdit *field = _extras.value(key)) return field;
  auto *field = new QLineEdit(_form);
  field->setObjectName(QStringLiteral("contactExtra_") + key);
  field->setProperty("kept", true);
  _extras.insert(key, field);
  // Keeps the order in which the fields were made, which a hash does not; submit lists the details
  // in this order.
  _extrasShown << key;
  return field;
}

// Lays the form out for the chosen kind; what was typed for another kind stays in its field.
void ContactScreen::buildForm() {
  const AppLocalizations &t = AppLocalizations::of(this);
  // Empties the layout from the front until takeAt returns null. Taking an item out leaves its
  // widget alive, still a child of the form, so it has to be hidden here.
  while (QLayoutItem *item = _formColumn->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      // Label rows are remade each time; the fields inside them survive on the form.
      if (w->property("labelRow").toBool()) {
        // The fields must leave the row before it is deleted, since a parent deletes its children.
        // Only direct children are looked at, which is enough because the rows are one level deep.
        for (QWidget *kept : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
          if (kept->property("kept").toBool()) kept->setParent(_form);
        w->deleteLater();
      }
    }
    // takeAt passes ownership of the item to the caller. Deleting it frees the layout's entry, not
    // the widget.
    delete item;
  }
  // Needs a chosen kind: _kind is dereferenced unchecked, and chooseKind sets it just before the
  // call.
  const KindRow &row = rowOf(*_kind);
  auto add = [this](QWidget *w) {
    _formColumn->addWidget(w);
    // Widgets reused from the last layout were hidden above and would stay so without this.
    w->show();
  };
  auto addLabelled = [&](const QString &label, QWidget *field) {
    QWidget *pair = labelled(label, field);
    pair->setProperty("labelRow", true);
    pair->setParent(_form);
    add(pair);
    // Changing a widget's parent hides it, and showing the row does not bring back a child hidden
    // that way, so the field is shown itself.
    field->show();
  };
  auto *divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  // The mark also gets the divider and the intro deleted at the next change of kind. Without it
  // they would pile up, hidden, in the form.
  divider->setProperty("labelRow", true);
  add(divider);
  auto *intro = new QLabel((t.*row.intro)());
  intro->setWordWrap(true);
  intro->setProperty("labelRow", true);
  add(intro);
  addLabelled(t.contactSubject(), _subject);
  _body->setPlaceholderText((t.*row.bodyHint)());
  addLabelled((t.*row.bodyLabel)(), _body);
  // The order of the keys is the order on the page: a problem shows expected, frequency, severity
  // and where, while an account message shows only the category.
  for (const QString &key : row.extras) {
    if (key == QLatin1String("severity")) {
      addLabelled(t.contactSeverity(), _severity);
    } else if (key == QLatin1String("category")) {
      addLabelled(t.contactAccountCategory(), _category);
    } else {
      addLabelled(extraLabel(t, key), extraField(key));
    }
  }
  auto *attachRow = new QWidget;
  attachRow->setProperty("labelRow", true);
  auto *attachLine = new QHBoxLayout(attachRow);
  attachLine->setContentsMargins(0, 0, 0, 0);
  for (QWidget *w : {static_cast<QWidget *>(_attach), static_cast<QWidget *>(_fileName),
                     static_cast<QWidget *>(_removeFile)})
    attachLine->addWidget(w);
  attachLine->addStretch(1);
  add(attachRow);
  // Only the button is shown unconditionally; showAttachment decides about the file name and the
  // remove button.
  _attach->show();
  showAttachment();
  add(_allowContact);
  add(_send);
  _form->show();
}

void ContactScreen::showAttachment() {
  const bool has = !_attachName.isEmpty();
  // Cutting in the middle keeps the start of the name and its extension readable within 280
  // pixels. _attachName keeps the full name for sending.
  _fileName->setText(fontMetrics().elidedText(_attachName, Qt::ElideMiddle, 280));
  _fileName->setVisible(has);
  _removeFile->setVisible(has);
}

void ContactScreen::pickAttachment() {
  if (!_picker) return;
  QPointer<ContactScreen> self(this);
  FilePicker *picker = _picker;
  // The lambda captures nothing and takes its values as parameters, because parameters are copied
  // into the coroutine's frame while captures would vanish with the temporary lambda at the first
  // suspension.
  runDetached(
      [](QPointer<ContactScreen> self, FilePicker *picker) -> QCoro::Task<> {
        auto picking = picker->pickFiles(self, false, {});
        const std::optional<QList<PickedFile>> files = co_await std::move(picking);
        // A closed screen, a cancelled choice, or a file whose bytes are missing or empty ends the
        // task here, and an attachment picked earlier stays as it was.
        if (!self || !files || files->isEmpty() || !files->first().bytes || files->first().bytes->isEmpty()) co_return;
        self->_attachName = files->first().name;
        self->_attachBytes = *files->first().bytes;
        // The type is derived from the file's name; the content is not consulted.
        self->_attachMime = contactMimeFor(self->_attachName);
        self->showAttachment();
      }(self, picker),
      lcContact(), QStringLiteral("attachment"));
}

// Called with true just before a send and with false once it has ended, so the controls and
// _sending change together. chooseKind and submit read the flag.
void ContactScreen::setSending(bool sending) {
  _sending = sending;
  setButtonBusy(_send, sending, _send->palette().color(QPalette::Disabled, QPalette::ButtonText));
  _attach->setEnabled(!sending);
  _removeFile->setEnabled(!sending);
  _allowContact->setEnabled(!sending);
}

void ContactScreen::notify(const QString &text) {
  _notice->setText(text);
  _notice->show();
}

void ContactScreen::submit() {
  if (!_kind || _sending) return;
  const AppLocalizations &t = AppLocalizations::of(this);
  ContactSubmission s;
  s.type = QString::fromLatin1(rowOf(*_kind).name);
  s.subject = _subject->text().trimmed();
  s.body = _body->toPlainText().trimmed();
  // Both texts are trimmed first, so a subject of spaces counts as empty. The checks return before
  // setSending, which leaves the form ready for another try.
  if (s.subject.isEmpty() || s.body.isEmpty()) {
    notify(t.contactError());
    return;
  }
  if (!_attachName.isEmpty() && _attachBytes.size() > maxAttachmentBytes) {
    notify(t.contactAttachTooBig());
    return;
  }
  // Each value is stored twice: in details under its fixed key, and in detailsDisplay beside the
  // translated label. " daily " typed as the frequency becomes "daily" in both, and empty fields
  // are left out.
  for (const QString &key : _extrasShown) {
    const QString value = _extras.value(key)->text().trimmed();
    if (value.isEmpty()) continue;
    s.details[key.toStdString()] = value.toStdString();
    s.detailsDisplay.push_back(Json{{"label", extraLabel(t, key).toStdString()}, {"value", value.toStdString()}});
  }
  if (_severity->currentIndex() >= 0) {
    // details gets the code, such as "small", and detailsDisplay the text the user saw.
    s.details["severity"] = _severity->currentData().toString().toStdString();
    s.detailsDisplay.push_back(
        Json{{"label", t.contactSeverity().toStdString()}, {"value", _severity->currentText().toStdString()}});
  }
  if (_category->currentIndex() >= 0) {
    s.details["category"] = _category->currentData().toString().toStdString();
    s.detailsDisplay.push_back(
        Json{{"label", t.contactAccountCategory().toStdString()}, {"value", _category->currentText().toStdString()}});
  }
  s.context = _context;
  s.allowContact = _allowContact->isChecked();
  // An attachment goes along only with both a name and content. If no type was found for it, the
  // general binary type is sent.
  if (!_attachName.isEmpty() && !_attachBytes.isEmpty())
    s.attachment = ContactAttachment{_attachName,
                                     _attachMime.isEmpty() ? QStringLiteral("application/octet-stream") : _attachMime,
                                     _attachBytes};
  // Set before the task starts, so a second click meanwhile returns at the top of submit.
  setSending(true);
  runDetached(
      [](QPointer<ContactScreen> self, ContactRepository *repo, ContactSubmission s) -> QCoro::Task<> {
        std::optional<QString> failure;
        try {
          auto sending = repo->submit(std::move(s));
          co_await std::move(sending);
        } catch (const ContactRateLimitException &limit) {
          // Here the user learns the daily limit carried by the exception; other failures get the
          // general error text.
          if (self) failure = AppLocalizations::of(self).contactRateLimited(limit.maxPerDay);
        } catch (const std::exception &error) {
          // The technical reason goes to the log alone.
          qCWarning(lcContact) << "contact-submit failed:" << error.what();
          if (self) failure = AppLocalizations::of(self).contactError();
        }
        // The screen may have been destroyed during the wait, and then there is nothing left to
        // update.
        if (!self) co_return;
        // Comes before the result is examined, so the controls are released after success and
        // failure alike.
        self->setSending(false);
        if (failure) {
          // After a failure the screen stays open with everything still filled in, ready to send
          // again.
          self->notify(*failure);
          co_return;
        }
        const QString thanks = AppLocalizations::of(self).contactSent();
        // A handler in onSentNotice takes over the thanks; without one it appears in the screen's
        // own notice.
        if (self->onSentNotice) {
          self->onSentNotice(thanks);
        } else {
          self->notify(thanks);
        }
        if (self->onClose) self->onClose();
      }(QPointer<ContactScreen>(this), _repo.get(), std::move(s)),
      lcContact(), QStringLiteral("contact-submit"));
}
