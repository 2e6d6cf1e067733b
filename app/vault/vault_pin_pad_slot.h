#pragma once
// What the vault's views need of the inline six-digit PIN pad: one is built for every change of
// its error line, and hands each completed PIN to `onComplete`.
#include <QString>
#include <functional>

class QWidget;

struct VaultPinPadRequest {
  std::function<void(const QString &pin)> onComplete;
  QString error;
  std::function<void()> onForgot;  // none: no button under the keys
  QString forgotLabel;
};

using VaultPinPadFactory = std::function<QWidget *(const VaultPinPadRequest &request, QWidget *parent)>;
