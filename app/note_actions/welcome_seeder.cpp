/*
 * Decides whether a signed-in user gets the welcome offer, asks for a language and fills a folder
 * with linked notes. The automatic path first reads the flags in the user's metadata and settles
 * accounts that came in through an outside identity; the menu path goes directly to the language
 * question. Both meet in `chooseAndSeed`, which hands the chosen language code to `seedWelcome`.
 * Side steps such as the image, the folder order and the links may fail with only a log line,
 * while a failure in creating the folder or notes ends the seeding with a message.
 */
#include "app/note_actions/welcome_seeder.h"

#include "app/auth/single_sign_on.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <exception>
#include <stdexcept>

#include "app/convert/block_shapes.h"
#include "app/data/humanize_error.h"
#include "app/data/local/note_content.h"
#include "app/l10n/app_localizations.h"
#include "app/note_actions/note_actions_env.h"
#include "app/note_actions/note_actions_store.h"
#include "app/note_actions/note_commands.h"
#include "app/note_actions/note_dialogs.h"
#include "engine/core/document/node.h"
#include "engine/infra/clock.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace detail_welcome_seeder {

const char kImageAsset[] = "assets/welcome/welcome-image.jpg";

// Only a stored boolean true counts: a missing key, the text "true" or the number 1 all give
// false.
bool metaFlag(const Json &metadata, const char *key) {
  if (!metadata.is_object()) return false;
  auto it = metadata.find(key);
  return it != metadata.end() && it->is_boolean() && it->get<bool>();
}

// Missing, non-text and blank values all come back as none, so a caller has one case to handle: "
// Ann " gives "Ann", "   " gives none.
std::optional<QString> trimmedText(const Json &metadata, const char *key) {
  if (!metadata.is_object()) return std::nullopt;
  auto it = metadata.find(key);
  if (it == metadata.end() || !it->is_string()) return std::nullopt;
  const QString text = fromStd(it->get_ref<const std::string &>()).trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

Json flag(const char *key) {
  Json data = Json::object();
  data[key] = true;
  return data;
}

}  // namespace detail_welcome_seeder

// One matching entry is enough: the providers "email" and "google" together give true, "email"
// alone gives false. Entries that are not objects or have no provider are passed over.
bool hasExternalIdentity(const AuthUser &user) {
  auto identities = user.raw.find("identities");
  if (identities == user.raw.end() || !identities->is_array()) return false;
  for (const Json &identity : *identities) {
    if (!identity.is_object()) continue;
    const QString provider = jsonString(identity, "provider");
    if (!provider.isEmpty() && provider != QLatin1String("email")) return true;
  }
  return false;
}

AssetReader welcomeAssetReader() {
  return [](const QString &assetPath) {
    // The ":/" prefix makes this a Qt resource path, compiled into the application, so the asset
    // names stay relative.
    QFile file(QStringLiteral(":/") + assetPath);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("missing asset " + assetPath.toStdString());
    return file.readAll();
  };
}

WelcomeSeeder::WelcomeSeeder(std::shared_ptr<const NoteActionsEnv> env, std::shared_ptr<WelcomeAccount> account,
                             AssetReader readAsset)
    : _env(std::move(env)), _account(std::move(account)), _readAsset(std::move(readAsset)) {}

QCoro::Task<> WelcomeSeeder::seedWelcomeIfNeeded() {
  using detail_welcome_seeder::metaFlag;
  auto env = _env;
  auto account = _account;
  std::optional<AuthUser> user;
  try {
    user = account->signedInUser();
  } catch (...) {
    // A user that cannot be read is treated as signed out: no question is asked and no flag
    // written.
    user.reset();
  }
  if (!user) co_return;
  const Json metadata = user->userMetadata.is_object() ? user->userMetadata : Json::object();
  // Either flag ends the automatic offer for good; the help menu does not pass through here.
  if (metaFlag(metadata, "welcome_seeded") || metaFlag(metadata, "welcome_skipped")) co_return;
  bool onboarded = metaFlag(metadata, "onboarded");
  // The key must be absent altogether. A stored false is left alone and ends the method further
  // down, without an offer.
  if (!metadata.contains("onboarded") && hasExternalIdentity(*user)) {
    const auto [first, last] = oauthNameFromMetadata(metadata);
    if (first || last) {
      try {
        // A missing half of the name is sent as an empty string. A failure here is only logged, as
        // the offer does not depend on the name.
        auto update = account->updateMyProfile(first.value_or(QString()), last.value_or(QString()));
        co_await std::move(update);
      } catch (...) {
        qCInfo(noteActionsLog).noquote() << "oauth-naam overnemen overslaan: " + humanizeError(std::current_exception());
      }
    }
    auto freshness = isFreshEmptyAccount(*user);
    const std::optional<bool> fresh = co_await std::move(freshness);
    // None means the folders or notes could not be read. Stopping without writing a flag lets a
    // later call decide again.
    if (!fresh) co_return;
    Json data = detail_welcome_seeder::flag("onboarded");
    // An account that is older or already has content gets both flags in one write, so the next
    // call stops at the first check.
    if (!*fresh) data["welcome_seeded"] = true;
    try {
      auto update = account->updateUserMetadata(data);
      co_await std::move(update);
    } catch (...) {
      qCInfo(noteActionsLog).noquote() << "oauth-onboarded zetten overslaan: " + humanizeError(std::current_exception());
    }
    if (!*fresh) co_return;
    // Set locally as well, because `metadata` is the copy read at the start; the offer goes on
    // even when the write above failed.
    onboarded = true;
  }
  if (!onboarded || !env->mounted()) co_return;
  co_await chooseAndSeed(true);
}

QCoro::Task<> WelcomeSeeder::createWelcomeNotes() {
  auto env = _env;
  co_await chooseAndSeed(false);
}

// `explicitChoice` decides what a dismissed dialog means: for the automatic offer it is stored as
// "welcome_skipped", from the menu it leaves no trace and the user can simply ask again.
QCoro::Task<> WelcomeSeeder::chooseAndSeed(bool explicitChoice) {
  auto env = _env;
  auto account = _account;
  auto ask = env->dialogs->welcomeLanguage(explicitChoice);
  const std::optional<LocaleId> language = co_await std::move(ask);
  if (!language) {
    if (!explicitChoice) co_return;
    try {
      auto update = account->updateUserMetadata(detail_welcome_seeder::flag("welcome_skipped"));
      co_await std::move(update);
    } catch (...) {
      qCInfo(noteActionsLog) << "welcome_skipped niet bewaard";
    }
    co_return;
  }
  if (!env->mounted()) co_return;
  const QString code = language->languageCode();
  if (env->host.setLocale) env->host.setLocale(code);
  // Asked again because the host's locale callback has run in between.
  if (!env->mounted()) co_return;
  co_await seedWelcome(code);
}

// The cheap test on the creation time comes first, then the folders, then the notes, and the first
// one that fails ends it. A missing or unreadable creation time counts as not fresh.
QCoro::Task<std::optional<bool>> WelcomeSeeder::isFreshEmptyAccount(AuthUser user) {
  auto env = _env;
  const std::optional<UtcTime> created = UtcTime::parseIso(jsonString(user.raw, "created_at"));
  if (!created) co_return false;
  // The limit is 24 hours, or 86,400,000,000 microseconds, which does not fit in 32 bits; hence
  // the `int64_t`. An account of exactly 24 hours still passes, one of 25 hours does not.
  if (env->clock->now().micros() - created->micros() > int64_t(24) * 3600 * 1000 * 1000) co_return false;
  try {
    auto folders = env->store->fetchFolders();
    if (!(co_await std::move(folders)).isEmpty()) co_return false;
    auto notes = env->store->fetchNotes(std::nullopt);
    co_return (co_await std::move(notes)).isEmpty();
  } catch (...) {
    co_return std::nullopt;
  }
}

// Works in two passes over the notes, since a link can point to a note that has no new id until it
// is created. The flag in the metadata is written after both passes.
QCoro::Task<> WelcomeSeeder::seedWelcome(QString language) {
  auto env = _env;
  auto account = _account;
  const AssetReader readAsset = _readAsset;
  try {
    const QString folderName = welcomeFolderName(language);
    auto folders = env->store->fetchFolders();
    for (const Folder &f : co_await std::move(folders)) {
      // The folder name depends on the language and is what recognises an earlier seeding: a match
      // creates nothing and only sets the flag.
      if (f.name != folderName) continue;
      auto update = account->updateUserMetadata(detail_welcome_seeder::flag("welcome_seeded"));
      co_await std::move(update);
      co_return;
    }

    std::optional<Json> imageBlock;
    std::optional<QString> imagePath;
    QString imageHash;
    int64_t imageSize = 0;
    try {
      const QByteArray bytes = readAsset(QLatin1String(detail_welcome_seeder::kImageAsset));
      imageHash = attachmentMd5(bytes);
      imageSize = bytes.size();
      auto upload = env->store->uploadAttachmentBytes(bytes, QStringLiteral("welkom.jpg"), imageHash,
                                                      QStringLiteral("image/jpeg"));
      imagePath = co_await std::move(upload);
      imageBlock = attachmentNode(QStringLiteral("welkom.jpg"), QStringLiteral("image/jpeg"), imageSize, *imagePath,
                                  imageHash)
                       ->toJson();
    } catch (...) {
      qCInfo(noteActionsLog).noquote() << "welkom-afbeelding overslaan: " + humanizeError(std::current_exception());
      // Without the image the notes are still made; `welcomeNotes` then receives no image block.
      imageBlock.reset();
    }

    auto create = env->store->createFolder(folderName, std::nullopt);
    const Folder folder = co_await std::move(create);
    try {
      auto sort = env->store->updateFolderSort(folder.id, NoteSort::titleAsc);
      co_await std::move(sort);
    } catch (...) {
      qCInfo(noteActionsLog).noquote() << "welkom-mapsortering overslaan: " + humanizeError(std::current_exception());
    }

    auto read = welcomeNotes(language, imageBlock, readAsset);
    const QList<WelcomeNote> notes = co_await std::move(read);
    QHash<QString, QString> ids;
    QList<std::pair<NoteMeta, Json>> created;
    for (const WelcomeNote &n : notes) {
      // A window closed while seeding takes its store with it: stop rather than write into it.
      if (!env->mounted()) co_return;
      auto make = env->store->createImportedNote(n.content, folder.id, n.title, std::nullopt);
      const NoteMeta meta = co_await std::move(make);
      // Maps the id a note has in the source texts to the id the store gave it, for the link pass
      // below.
      if (n.sourceId) ids.insert(*n.sourceId, meta.id);
      created.append({meta, n.content});
    }
    for (auto &[meta, content] : created) {
      Json remapped = content;
      // Works on a copy and saves only notes for which the remap returns true, sparing the others
      // a second write.
      if (!remapWelcomeLinks(remapped, ids)) continue;
      try {
        auto save = env->store->updateNote(meta.id, remapped, noteSearchText(remapped), std::nullopt);
        co_await std::move(save);
      } catch (...) {
        qCInfo(noteActionsLog).noquote() << "welkom-link remappen overslaan (" + meta.id + "): " +
                                                humanizeError(std::current_exception());
      }
    }
    // The first note made is the one the image is recorded under and the one opened at the end.
    const std::optional<NoteMeta> lead = created.isEmpty() ? std::nullopt : std::optional(created.first().first);
    if (lead && imagePath) {
      try {
        // The flush comes before the attachment record, which names the id of the note just
        // created.
        auto flush = env->store->flushSyncNow();
        co_await std::move(flush);
        auto record = env->store->addAttachmentRecord(QStringLiteral("welkom.jpg"), imageHash,
                                                      QStringLiteral("image/jpeg"), lead->id, imageSize, *imagePath);
        co_await std::move(record);
      } catch (...) {
        qCInfo(noteActionsLog).noquote() << "welkom-bijlage koppelen overslaan: " +
                                                humanizeError(std::current_exception());
      }
    }
    auto seeded = account->updateUserMetadata(detail_welcome_seeder::flag("welcome_seeded"));
    co_await std::move(seeded);
    if (!env->mounted()) co_return;
    co_await env->refreshSidebar();
    if (env->host.showFolder) {
      auto show = env->host.showFolder(folder.id);
      co_await std::move(show);
    }
    if (lead && env->mounted()) co_await env->selectNote(*lead, false);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    qCWarning(noteActionsLog).noquote() << "welkom-seeding faalde: " + humanizeError(error);
    if (env->mounted()) env->snack(env->l10n().welcomeNotesFailed(humanizeError(error)));
  }
}
