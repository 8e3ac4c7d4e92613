// What a route answers, apart from the connection it goes out on.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "overlay_http/media_file.h"

namespace tarvo {

// Both texts are constants of the program.
struct AnswerHeader {
    std::string_view name;
    std::string_view value;
};

// Bytes that stay valid for the rest of the process: the page, an icon of the
// set-once icon set.
struct LastingBytes {
    std::string_view bytes;
};

struct OverlayAnswer {
    unsigned status = 404;
    std::vector<AnswerHeader> headers;
    // Bytes of the answer's own, lasting bytes, or a file sent from its descriptor.
    std::variant<std::string, LastingBytes, MediaFile> body;
};

// An answer with no header of its own and an empty body.
inline OverlayAnswer empty_answer(unsigned status) {
    OverlayAnswer answer;
    answer.status = status;
    return answer;
}

}  // namespace tarvo
