/*
 * Builds the window-modal PIN prompt and wraps it in a coroutine that completes with the dialog's
 * result. A PIN completed on the pad either closes the dialog at once or runs through the check,
 * whose outcome comes back in a continuation that closes the dialog or reopens the pad. The answer
 * or the failure is stored before the dialog closes, because the waiting coroutine reads both as
 * soon as `finished` arrives.
 */
#include "app/lock/pin_pad_dialog.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/lock/pin_pad.h"
#include "app/theme/button_kind.h"
#include "app/widgets/marlowen_logo.h"

// The result has seven characters, the first with code 0, so it must be compared as a whole
// QString; read as a zero-terminated string it would look empty.
QString forgotPinAnswer() { return QString(QChar(0)) + QStringLiteral("forgot"); }

namespace detail_pin_pad_dialog {

// `right` stays false when the check throws, so `failure` has to be tested first; otherwise an
// error would pass for a wrong PIN.
struct CheckOutcome {
  bool right = false;
  std::exception_ptr failure;
};

// The check's answer or its failure, so that neither is lost inside a continuation.
QCoro::Task<CheckOutcome> outcomeOf(std::function<QCoro::Task<bool>(QString pin)> check, QString pin) {
  CheckOutcome outcome;
  try {
    // The call itself sits inside the try as well, so a check that throws before it returns a task
    // is caught like one that fails while awaited.
    auto checking = check(std::move(pin));
    outcome.right = co_await std::move(checking);
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  co_return outcome;
}

}  // namespace detail_pin_pad_dialog

PinPadDialog::PinPadDialog(const PinPadRequest &request, Clock &clock, const AppLocalizations &t, QWidget *parent,
                           PinPadCheck check)
    : QDialog(parent), _check(std::move(check)) {
  setObjectName(QStringLiteral("pinPadDialog"));
  setWindowModality(Qt::WindowModal);
  // A PIN prompt may show above the app lock's screen.
  setProperty("lockPrompt", true);
  setWindowTitle(request.title);
  // As wide as it may be: the wordmark's share below is taken of this width.
  setFixedWidth(maxWidth);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(12);

  // The wordmark fills 80% of the dialog's content width.
  const double contentWidth = maxWidth - 48;
  const double probeSize = 40;
  const double probeWidth = MarlowenWordmark(probeSize, false, QColor()).sizeHint().width();
  // Scales the probe linearly: if the wordmark were 200 wide at size 40, the target of 0.8 * 272 =
  // 217.6 would give size 43.52. A probe without width keeps size 40 and avoids dividing by zero.
  const double size = probeWidth > 0 ? probeSize * 0.8 * contentWidth / probeWidth : probeSize;
  auto *wordmark = new MarlowenWordmark(size, false, QColor(), this);
  column->addWidget(wordmark, 0, Qt::AlignHCenter);
  auto *title = new QLabel(request.title, this);
  title->setObjectName(QStringLiteral("pinTitle"));
  title->setAlignment(Qt::AlignCenter);
  title->setWordWrap(true);
  QFont titleFont = title->font();
  titleFont.setPixelSize(18);
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  column->addWidget(title);

  _pad = new PinPad(PinPadLook{4, QSize(72, 60), 8}, clock, t, this);
  _pad->setErrorText(request.errorText);
  _pad->onComplete = [this](const QString &pin) {
    if (_check.check) checkThenClose(pin);
    else closeWith(pin);
  };
  column->addWidget(_pad, 0, Qt::AlignHCenter);

  auto *row = new QHBoxLayout;
  row->addStretch(1);
  setStyleSheet(pinPadDisabledKeysStyle(palette()));
  auto *cancel = new QPushButton(t.cancel(), this);
  cancel->setObjectName(QStringLiteral("pinCancel"));
  setButtonKind(cancel, ButtonKind::text);
  // Without focus on the buttons, a click on one leaves the keyboard with the pad.
  cancel->setFocusPolicy(Qt::NoFocus);
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  row->addWidget(cancel);
  if (request.showForgotPin) {
    auto *forgot = new QPushButton(t.forgotPin(), this);
    forgot->setObjectName(QStringLiteral("pinForgot"));
    setButtonKind(forgot, ButtonKind::text);
    forgot->setFocusPolicy(Qt::NoFocus);
    forgot->setAutoDefault(false);
    connect(forgot, &QPushButton::clicked, this, [this] { closeWith(forgotPinAnswer()); });
    row->addWidget(forgot);
    _forgot = forgot;
  }
  row->addStretch(1);
  column->addLayout(row);
  _pad->setFocus();
  // Covers every way of finishing, so a check still running after Cancel finds `_done` set.
  connect(this, &QDialog::finished, this, [this] { _done = true; });
}

bool PinPadDialog::checking() const { return _pad->busy(); }

void PinPadDialog::closeWith(const QString &answer) {
  _answer = answer;
  accept();
}

void PinPadDialog::checkThenClose(const QString &pin) {
  // The check may take seconds (a slow hash on a busy machine): the pad says so and takes nothing
  // meanwhile; Cancel still ends the dialog, and a late answer then goes nowhere.
  _pad->setBusy(true);
  if (_forgot) _forgot->setEnabled(false);
  QPointer<PinPadDialog> self(this);
  QCoro::connect(detail_pin_pad_dialog::outcomeOf(_check.check, pin), this,
                 [self, pin](const detail_pin_pad_dialog::CheckOutcome &outcome) {
                   // The dialog may be closed but not yet deleted, so the pointer alone is not
                   // enough.
                   if (!self || self->_done) return;
                   if (outcome.failure) {
                     self->_failure = outcome.failure;
                     self->reject();
                     return;
                   }
                   if (outcome.right) return self->closeWith(pin);
                   // The pad leaves its busy state before the error text is set, since the busy
                   // bar takes the error line's place.
                   self->_pad->setBusy(false);
                   if (self->_forgot) self->_forgot->setEnabled(true);
                   self->_pad->setErrorText(self->_check.wrongPinText);
                   self->_pad->setFocus(Qt::OtherFocusReason);
                 });
}

QCoro::Task<std::optional<QString>> askPinPad(QWidget *context, Clock &clock, PinPadRequest request, PinPadCheck check) {
  QPointer<PinPadDialog> dialog =
      new PinPadDialog(request, clock, AppLocalizations::of(context), context->window(), std::move(check));
  dialog->open();
  auto finished = qCoro(dialog.data(), &QDialog::finished);
  co_await std::move(finished);
  // The pointer is null if the dialog was destroyed while waiting, for example along with its
  // parent window; that counts as no answer.
  if (!dialog) co_return std::nullopt;
  // Both results are copied out before the dialog is handed over for deletion, and the rethrow
  // comes last so that a failure does not skip `deleteLater`.
  const std::optional<QString> answer = dialog->answer();
  const std::exception_ptr failure = dialog->failure();
  dialog->deleteLater();
  if (failure) std::rethrow_exception(failure);
  co_return answer;
}
