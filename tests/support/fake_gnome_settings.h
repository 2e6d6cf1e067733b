#pragma once
// GNOME's desktop settings kept in this test process's memory (GSettings' memory backend), so that
// a test reads and changes them without touching the machine's own.

// Switches this process's GSettings to memory; false when that is no longer possible (something
// read GSettings before) or GNOME's interface schema is not installed.
bool useInMemoryGnomeSettings();
// Sets GNOME's "enable-animations" key, as the desktop's settings panel would.
void setGnomeAnimationsEnabled(bool enabled);
