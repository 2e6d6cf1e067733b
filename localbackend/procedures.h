#pragma once
// The remote procedures the application calls under /rest/v1/rpc/<name>, each with its named
// parameters. Every procedure acts as the caller and sees only what the caller may see.
#include "engine/infra/json.h"
#include "localbackend/caller.h"

namespace localbackend {

class AuthService;
class TableStore;
class WrenpostService;

class Procedures {
 public:
  static constexpr size_t maxNameLength = 200;

  Procedures(TableStore &store, AuthService &auth, WrenpostService &wrenpost)
      : _store(store), _auth(auth), _wrenpost(wrenpost) {}

  // The procedure's answer (null for none). Throws DataError.
  Json call(const QString &name, const Json &params, const Caller &caller);
  // Every procedure acts for a signed-in user: nobody is refused (401) by the name alone, before
  // any parameter is read. Throws DataError.
  static void requireSignedIn(const Caller &caller);

 private:
  // The own first name, infix and last name ("p_first", "p_infix", "p_last"; null clears).
  Json setMyPii(const Json &params, const Caller &caller);
  Json forceNoteVersion(const Json &params, const Caller &caller);
  Json createNoteInSharedFolder(const Json &params, const Caller &caller);
  Json createFolderInSharedFolder(const Json &params, const Caller &caller);
  Json softDeleteSharedFolder(const Json &params, const Caller &caller);
  Json noteBacklinks(const Json &params, const Caller &caller);
  Json folderImages(const Json &params, const Caller &caller);
  // The health samples since "p_since", oldest first (system administrators only).
  Json serverHealthRecent(const Json &params, const Caller &caller);
  // The owner of a folder the caller may change; throws when there is none.
  Caller editableFolderOwner(const QString &folderId, const Caller &caller);

  TableStore &_store;
  AuthService &_auth;
  WrenpostService &_wrenpost;
};

}  // namespace localbackend
