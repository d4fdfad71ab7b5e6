// Generated JSON texts for the benchmarks: deterministic, so that runs compare.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bench {

// {"total":N,"items":[{...},...]}: records like a rates reply, with Persian titles, about 11
// bytes per value. Grows in whole records up to at least targetBytes.
std::string makeRecordJson(std::size_t targetBytes);

// [[1.5,-30,2e-3,...],...]: rows of numbers of assorted shapes.
std::string makeNumberJson(std::size_t targetBytes);

// The same text laid out over lines with two-space indentation.
std::string Indent(std::string_view compact);

} // namespace bench
