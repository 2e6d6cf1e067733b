#pragma once
// The data API under /rest/v1: turns HTTP requests in the table conventions (query parameters,
// Prefer, Accept, Range) into TableStore operations and their answers (status, Content-Range,
// one object or a list). Remote procedures under /rest/v1/rpc/<name> go to Procedures.
#include "localbackend/caller.h"
#include "localbackend/server_request.h"

namespace localbackend {

class Procedures;
class TableStore;

class DataApi {
 public:
  DataApi(TableStore &store, Procedures &procedures) : _store(store), _procedures(procedures) {}

  ServerResponse handle(const ServerRequest &request, const Caller &caller);

 private:
  ServerResponse handleTable(const ServerRequest &request, const QString &tableName, const Caller &caller);

  TableStore &_store;
  Procedures &_procedures;
};

}  // namespace localbackend
