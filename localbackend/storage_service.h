#pragma once
// Object storage under /storage/v1: upload (raw bytes or a form), download, listing, delete by
// prefixes and signed addresses (one or many at a time).
// Objects live in the bucket "attachments"; the first segment of an object's path is the id of
// the user who owns it. Bytes are kept in files named by the digest of their path, never by the
// path itself, so no request can reach outside the storage folder.
#include <QByteArray>
#include <QString>
#include <optional>

#include "localbackend/caller.h"
#include "localbackend/server_request.h"

namespace localbackend {

class ServerClock;
class SqliteDb;
class TokenSigner;

class StorageService {
 public:
  StorageService(SqliteDb &db, ServerClock &clock, const TokenSigner &signer, const QString &root);

  ServerResponse handle(const ServerRequest &request, const Caller &caller);

  // For the administration's own checks: the bytes of a stored object (none when it is not
  // there), and removing one (whether it was there).
  std::optional<QByteArray> readObject(const QString &bucket, const QString &path) const;
  bool removeObject(const QString &bucket, const QString &path);
  // Every object the user stored, bytes and rows (the account is being deleted).
  void removeAllOf(const QString &userId);

  // {"statusCode", "error", "message"}
  static ServerResponse error(int status, const QString &error, const QString &message);

 private:
  ServerResponse upload(const QString &bucket, const QString &path, const ServerRequest &request, const Caller &caller);
  ServerResponse download(const QString &bucket, const QString &path, const Caller &caller);
  ServerResponse removePrefixes(const QString &bucket, const ServerRequest &request, const Caller &caller);
  ServerResponse sign(const QString &bucket, const QString &path, const ServerRequest &request, const Caller &caller,
                      bool render);
  ServerResponse signMany(const QString &bucket, const ServerRequest &request, const Caller &caller);
  ServerResponse list(const QString &bucket, const ServerRequest &request, const Caller &caller);
  // The signed address of an object, relative to /storage/v1; a transform object asks for the image
  // form of it. The token names the signer, whose right to read the object each download checks.
  QByteArray signedUrl(const QString &bucket, const QString &path, int64_t seconds, const Json &transform,
                       const Caller &signer) const;
  bool exists(const QString &bucket, const QString &path);
  ServerResponse fetchSigned(const QString &bucket, const QString &path, const ServerRequest &request);
  ServerResponse sendObject(const QString &bucket, const QString &path);
  bool mayRead(const QString &path, const Caller &caller);
  // The signer of a signed address's claims while their account is active: a token made before
  // tokens named their signer counts as signed by the object's owner.
  std::optional<Caller> signerOf(const Json &claims);
  QString fileOf(const QString &bucket, const QString &path) const;

  SqliteDb &_db;
  ServerClock &_clock;
  const TokenSigner &_signer;
  QString _root;
};

}  // namespace localbackend
