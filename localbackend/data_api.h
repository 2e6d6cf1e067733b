#pragma once
// The data API under /rest/v1: turns HTTP requests in the table conventions (query parameters,
// Prefer, Accept, Range) into TableStore operations and their answers (status, Content-Range,
// one object or a list). Remote procedures under /rest/v1/rpc/<name> go to Procedures.
#include <optional>

#include "localbackend/caller.h"
#include "localbackend/server_request.h"

namespace localbackend {

class Procedures;
struct TableDef;
class TableStore;

class DataApi {
 public:
  DataApi(TableStore &store, Procedures &procedures) : _store(store), _procedures(procedures) {}

  ServerResponse handle(const ServerRequest &request, const Caller &caller);
  // The answer `handle` gives a request whatever its body holds (a table that does not exist, a
  // write no rule lets the caller make, a procedure called by nobody), so that it goes out before
  // the body is read; nothing when the body decides.
  static std::optional<ServerResponse> refusalBeforeBody(const ServerRequest &request, const Caller &caller);

 private:
  ServerResponse handleTable(const ServerRequest &request, const TableDef &table, const Caller &caller);

  TableStore &_store;
  Procedures &_procedures;
};

}  // namespace localbackend
