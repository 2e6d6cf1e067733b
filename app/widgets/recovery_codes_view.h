#pragma once
// Recovery codes as the account shows them, once, wherever two-factor authentication is set up
// (the profile and the set-up an administrator is made to do), and the Copy button that those
// places and the vault's recovery code share.
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QPushButton;
class QWidget;

// The monospaced face codes and secrets are shown in: letter spacing 1.5, without ligatures or
// contextual alternates, so each character shows as it is typed; `pixelSize` 0 keeps the default.
QFont codeFont(int pixelSize);

// The codes one per line (line height 1.6) as one selectable text in `codeFont` (15 px), on a
// rounded panel of the highest surface container.
QLabel *makeRecoveryCodesLabel(const QStringList &codes, QWidget *parent);

// A button with the copy icon and `label` that puts `text` on the clipboard and then calls
// `copied`, which tells the person so.
QPushButton *makeCopyButton(const QString &label, QString text, std::function<void()> copied, QWidget *parent);
