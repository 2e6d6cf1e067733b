/*
 * Sorts a caught exception into a reason for a failed store write by rethrowing it and reading its
 * SQLite code.
 */
#include "app/data/store_failure.h"

#include <sqlite3.h>

#include "app/data/local/sqlite_connection.h"

StoreFailure storeFailureOf(const std::exception_ptr &error) {
  try {
    // A null pointer throws nothing and ends as `other`.
    if (error) std::rethrow_exception(error);
  } catch (const SqliteError &sqlite) {
    // The primary code: an extended one (SQLITE_IOERR_WRITE, SQLITE_BUSY_SNAPSHOT, …) keeps it
    // in its low byte.
    switch (sqlite.code() & 0xff) {
      case SQLITE_FULL: return StoreFailure::diskFull;
      case SQLITE_BUSY:
      case SQLITE_LOCKED: return StoreFailure::locked;
      case SQLITE_READONLY:
      case SQLITE_PERM: return StoreFailure::readOnly;
      // SQLITE_IOERR_WRITE, 778, masks to 10 and lands here.
      case SQLITE_IOERR:
      case SQLITE_CORRUPT:
      case SQLITE_NOTADB: return StoreFailure::diskError;
      default: return StoreFailure::other;
    }
  } catch (...) {
  }
  return StoreFailure::other;
}
