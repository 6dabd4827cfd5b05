#pragma once

#include <cstdint>

// Stored dates count seconds from 2001-01-01 00:00:00 UTC; this is that
// moment in seconds since 1970.
inline constexpr std::int64_t referenceDateSeconds = 978307200;
