// The build configuration's line parsing over arbitrary text, then what opening
// does with the values: tokens and key prefixes.
#include <cstddef>
#include <cstdint>

#include "casc/build_info.h"
#include "casc/tvfs.h"
#include "casc/casc_storage.h"
#include "common/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // The reader only parses text that is valid UTF-8.
    if (!tarvo::is_valid_utf8(text)) return 0;
    std::vector<std::string_view> lines = tarvo::split_text_lines(text);
    tarvo::BuildConfig config;
    tarvo::parse_config_lines(lines, config);
    for (const auto& [name, value] : config) {
        std::vector<std::string_view> tokens = tarvo::value_tokens(value);
        if (tokens.size() >= 2) (void)tarvo::decode_key_prefix_hex(tokens[1]);
        (void)tarvo::storage_path_key(name);
    }
    return 0;
}
