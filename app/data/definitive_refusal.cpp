/*
 * Rethrows a stored exception to learn its type and judges backend errors by status: 404 is final,
 * while 429 and 503 are not.
 */
#include "app/data/definitive_refusal.h"

#include "app/backend/backend_errors.h"
#include "app/data/local/attachment_files.h"

bool definitiveRefusal(const std::exception_ptr &error) {
  // Rethrowing a null pointer is undefined, and no error means no refusal.
  if (!error) return false;
  auto refusal = [](int status) { return status >= 400 && status < 500 && status != 401 && status != 408 && status != 429; };
  try {
    std::rethrow_exception(error);
  } catch (const DataApiError &e) {
    return refusal(e.status());
  } catch (const StorageError &e) {
    return refusal(e.status());
  } catch (const UnsafeAttachmentPath &) {
    return true;
  } catch (...) {
  }
  return false;
}
