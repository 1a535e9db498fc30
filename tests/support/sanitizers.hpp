#pragma once

// KESTRAWN_ADDRESS_SANITIZER is 1 in a build with AddressSanitizer (GCC
// says so with a macro, Clang through __has_feature), where some tests
// must bound the allocator another way than the system would.
#if defined(__SANITIZE_ADDRESS__)
#define KESTRAWN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRAWN_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef KESTRAWN_ADDRESS_SANITIZER
#define KESTRAWN_ADDRESS_SANITIZER 0
#endif
