// HALVO_UNDER_ASAN is defined when AddressSanitizer instruments this build, whose quarantine and
// shadow memory make resident-memory figures meaningless.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define HALVO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HALVO_UNDER_ASAN 1
#endif
#endif
