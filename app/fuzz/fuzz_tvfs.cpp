// parse_tvfs over arbitrary roots. The first nine bytes also name a nested root,
// which the empty index cannot supply, so that path of the walk is taken too.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "casc/tvfs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view root(reinterpret_cast<const char*>(data), size);
    tarvo::NestedRoots nested;
    if (size >= 9) {
        tarvo::KeyPrefix key;
        std::memcpy(key.data(), data, key.size());
        nested.insert(key);
    }
    tarvo::CascStorage storage;
    tarvo::Status status = tarvo::parse_tvfs(storage, root, "fuzz:", nested);
    if (!status && !storage.files.empty()) __builtin_trap();  // a failed walk adds nothing of its root
    return 0;
}
