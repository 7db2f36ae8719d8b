// What the service's limits become in a build under AddressSanitizer, which keeps up to 256 MiB of
// freed memory in quarantine, adds shadow memory and red zones to every block, and runs several
// times slower. The plain build checks the limits as they are.
#pragma once

#ifdef SPEECHD_SANITIZED
inline constexpr long MemoryLimitKib(long plainKib) { return 4 * plainKib + 256 * 1024; }
inline constexpr double TimeLimit(double plainSeconds) { return 3 * plainSeconds; }
#else
inline constexpr long MemoryLimitKib(long plainKib) { return plainKib; }
inline constexpr double TimeLimit(double plainSeconds) { return plainSeconds; }
#endif
