/*
 * Matches exactly, so "Edit" or absent text gives read access.
 */
#include "app/data/share_perm.h"

SharePerm SharePerm::parse(const std::optional<QString> &text) {
  return text && *text == QLatin1String("edit") ? edit : read;
}
