#pragma once
// The board's two small dialogs: a one-line text prompt ("Annuleren", "OK"; Enter confirms) and
// the stage-deletion question ("Annuleren", "Verwijderen"). Both answer through a callback
// without a nested event loop.
#include <QString>
#include <functional>
#include <optional>

class QWidget;

void openBoardTextPrompt(QWidget *parent, const QString &title, const QString &initial,
                         std::function<void(std::optional<QString>)> done);
void openBoardConfirm(QWidget *parent, const QString &title, const QString &body, std::function<void(bool)> done);
