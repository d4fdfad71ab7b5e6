// Advice for large buffers that are about to be filled from one end to the other: back them
// with transparent huge pages. Touching fresh memory costs one page fault per 4 KiB page, and
// for a 20 MB reply those faults cost more than the reading and decoding together; with 2 MiB
// pages they are a few dozen.
//
// Error contract: never fails visibly; where the system cannot take the advice, nothing changes.
#pragma once

#include <cstddef>

namespace halvo::net {

// Advises the whole 2 MiB pages inside [data, data + bytes), if there are any. The advice stays
// with those addresses until the memory goes back to the system.
void adviseHugePages(const void* data, std::size_t bytes) noexcept;

} // namespace halvo::net
