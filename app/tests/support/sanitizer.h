// Whether this test program runs under AddressSanitizer. The sanitizer pads
// every block, keeps freed ones in quarantine and maps a large shadow, so
// tests skip their bounds on resident memory and address space under it.
#pragma once

namespace tarvo::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace tarvo::test
