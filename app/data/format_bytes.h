#pragma once
// A byte count as the short size text users see: "512 B", "2 KB", "1.5 MB", "1.00 GB".
#include <QString>
#include <cstdint>

// Below 1024 the count and " B"; then KB without decimals, MB with one and GB with two, in powers
// of 1024. The unit is chosen before rounding, so 1048575 bytes read "1024 KB".
QString formatBytes(int64_t bytes);
