#include "app/platform/reduced_motion.h"

std::optional<bool> desktopReducesMotion() {
  // The toolkit of this platform has no reduce-motion hint, and its hint of "UI effects" answers
  // off on every desktop whether or not anyone chose anything, so it cannot stand for the choice.
  // The desktops keep the choice in stores of their own (a settings database, a configuration
  // file per desktop) that no simple, reliable read reaches: not reported.
  return std::nullopt;
}
