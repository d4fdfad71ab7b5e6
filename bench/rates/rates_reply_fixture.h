// Generated rates replies for the benchmarks: deterministic, so that runs compare.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// {"total":N,"items":[{"slug":"usd","p":"497,300","t":"۱۴۰۱/۱۲/۰۴ ۱۰:۳۰"},...]}: record-like
// entries whose slugs are all catalogued, cycling through the catalogue, with Persian-digit times.
// Grows in whole entries up to at least targetBytes; *entries receives N when given.
std::string makeRatesReply(std::size_t targetBytes, std::size_t* entries = nullptr);

} // namespace bench
