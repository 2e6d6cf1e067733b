#pragma once
// What the vault's views need of the inline six-digit PIN pad: one is built for every change of
// its error line, and hands each completed PIN to `onComplete`.
#include <QString>
#include <functional>

class AppLocalizations;
class QWidget;

struct VaultPinPadRequest {
  std::function<void(const QString &pin)> onComplete;
  QString error;
  std::function<void()> onForgot;  // none: no button under the keys
  QString forgotLabel;
  // The language of the view that asks. A dialog hangs from the main window, where no localisation
  // scope is found above it: a pad shown in one takes its texts from here. None: its parent's.
  const AppLocalizations *texts = nullptr;
};

using VaultPinPadFactory = std::function<QWidget *(const VaultPinPadRequest &request, QWidget *parent)>;
