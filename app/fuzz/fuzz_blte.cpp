// decode_blte over arbitrary bytes: an error text or the decoded bytes, never a crash.
#include <cstddef>
#include <cstdint>

#include "casc/blte.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view record(reinterpret_cast<const char*>(data), size);
    // A lower cap than the reader's keeps each run quick; the cap's handling is the same.
    auto decoded = tarvo::decode_blte(record, std::size_t{16} << 20);
    if (decoded.ok() && decoded->size() > (std::size_t{16} << 20)) __builtin_trap();
    return 0;
}
