#pragma once
// Small shared pieces of the shell: the width rule of dialog content, a modal busy dialog for work
// that must not be interrupted, a centred notice that fades in and out by itself, and the question
// in which language the welcome notes are to be written.
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "engine/l10n/locale_id.h"

class Clock;
class QDialog;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QWidget;

// The wanted width, capped at the screen width minus 128; the wanted width itself when that
// space is not positive.
double dialogContentWidth(double screenWidth, double wanted);
// With a context: the room is the screen, or the context's window when that is shown narrower.
double dialogContentWidth(const QWidget *context, double wanted);

// A dialog that is window-modal over the window of `window` (none: a top-level dialog).
QDialog *makeWindowModalDialog(QWidget *window, const QString &objectName, const QString &title);
// Deletes `dialog` once its `finished` has been handed to whoever awaits it. The awaited
// `finished` arrives queued; a dialog deleted on close could go first and take that answer along,
// and the awaiting code would never go on.
void deleteAfterAnswer(QDialog *dialog);
// The bold title line at the head of a small dialog.
QLabel *dialogTitleLabel(const QString &text, QWidget *parent);

// Adds the dialog's primary action to `box`, drawn filled by the theme and the default button
// (accept role), or a secondary one drawn as text (reject role).
QPushButton *addFilledButton(QDialogButtonBox *box, const QString &text);
QPushButton *addTextButton(QDialogButtonBox *box, const QString &text);

// Shows a modal dialog with a small turning ring and `text` at once (without a text, only a large
// ring); neither a click outside nor Escape closes it. The returned function closes exactly that
// dialog; later calls do nothing.
std::function<void()> showBusyDialog(QWidget *context, const QString &text);

// Shows `text` centred over the window of `context` for 2 s (220 ms in, 220 ms out) and removes it
// then; it lets every click through. Nothing without a window.
class CenteredFlash;
CenteredFlash *showCenteredFlash(QWidget *context, const QString &text, Clock &clock, const QString &icon = {});

// The seven languages of the welcome notes, in the order shown, with their own names.
struct WelcomeLanguage {
  const char *code;
  const char *name;
};
const std::array<WelcomeLanguage, 7> &welcomeLanguages();

// The language the dialog preselects: the one the application shows now when it is one of the
// seven, otherwise English.
QString welcomeLanguagePreselection(const QString &shownLanguage);

// Asks for the language of the welcome notes: the chosen locale, or none for "Not now". With
// `explicitChoice` only the two buttons close the dialog.
QCoro::Task<std::optional<LocaleId>> showWelcomeLanguageDialog(QWidget *context, bool explicitChoice = false);
