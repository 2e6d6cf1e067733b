#pragma once
// Why a write to this device's store failed, in the terms a person can act on: free some space,
// close the other program that holds the database, give the folder back its write permission.
#include <exception>

enum class StoreFailure { diskFull, locked, readOnly, diskError, other };

// The reason of a failed write: the local database's own error codes (a full disk, a database
// another process holds, a file that may not be written, a failing disk); anything else, a
// refusal of the server among it, is `other`.
StoreFailure storeFailureOf(const std::exception_ptr &error);
