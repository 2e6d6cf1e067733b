#pragma once
// The welcome notes seeded into a new account, read from the application's assets, and the
// rewriting of the links between them once they have their new identifiers.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "engine/infra/json.h"

struct WelcomeNote {
  Json content;                     // a note content map with "document"
  std::optional<QString> sourceId;  // the note's identifier inside the asset
  QString title;
};

// Reads one asset file by its asset path ("assets/welcome/welcome_nl.json"); throws when it cannot.
using AssetReader = std::function<QByteArray(const QString &assetPath)>;

QString welcomeFolderName(const QString &language);
// The notes of the language's asset (nl for a language without one), in asset order. Each
// "welcome-image" placeholder block becomes `imageBlock`, or is removed when none is given.
QCoro::Task<QList<WelcomeNote>> welcomeNotes(QString language, std::optional<Json> imageBlock, AssetReader readAsset);
// Points "marlowen://note/<asset id>" links at the new identifiers; answers whether any changed.
bool remapWelcomeLinks(Json &value, const QHash<QString, QString> &ids);
