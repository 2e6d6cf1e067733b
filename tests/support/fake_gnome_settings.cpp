/*
 * Points GSettings at its memory backend, checks that the switch took hold, and sets the animation
 * key there. The switch has to come before anything else in the process uses GSettings, because
 * the default backend is chosen once. The check and the setter share one settings object, created
 * on first use.
 */
#include "tests/support/fake_gnome_settings.h"

#include <gio/gio.h>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char *interfaceSchema = "org.gnome.desktop.interface";

GSettings *interfaceSettings() {
  static GSettings *settings = g_settings_new(interfaceSchema);
  return settings;
}

}  // namespace

bool useInMemoryGnomeSettings() {
  // Read once, when GSettings first needs a place to keep its values.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  GSettingsSchemaSource *schemas = g_settings_schema_source_get_default();
  // g_settings_new aborts the process when the schema is not installed, so the lookup comes first.
  GSettingsSchema *schema = schemas ? g_settings_schema_source_lookup(schemas, interfaceSchema, TRUE) : nullptr;
  if (!schema) return false;
  g_settings_schema_unref(schema);
  GSettingsBackend *backend = nullptr;
  g_object_get(interfaceSettings(), "backend", &backend, nullptr);
  const bool inMemory = backend && std::strcmp(G_OBJECT_TYPE_NAME(backend), "GMemorySettingsBackend") == 0;
  if (backend) g_object_unref(backend);
  return inMemory;
}

void setGnomeAnimationsEnabled(bool enabled) {
  g_settings_set_boolean(interfaceSettings(), "enable-animations", enabled);
}
