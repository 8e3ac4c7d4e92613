// decode_blte over arbitrary bytes: an error text or the decoded bytes, never a
// crash; the piecewise decode gives the same bytes or the same error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "casc/blte.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view record(reinterpret_cast<const char*>(data), size);
    // A lower cap than the reader's keeps each run quick; the cap's handling is the same.
    constexpr std::size_t kCap = std::size_t{16} << 20;
    auto decoded = tarvo::decode_blte(record, kCap);
    if (decoded.ok() && decoded->size() > kCap) __builtin_trap();

    std::string joined;
    auto pieces = tarvo::decode_blte_pieces(record, [&](std::string_view piece) {
        joined += piece;
        return tarvo::Status{};
    }, kCap);
    if (pieces.ok() != decoded.ok()) __builtin_trap();
    if (decoded.ok() && (joined != *decoded || *pieces != joined.size())) __builtin_trap();
    if (!decoded.ok() && pieces.error() != decoded.error()) __builtin_trap();
    return 0;
}
