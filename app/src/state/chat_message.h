// One relayed chat line.
#pragma once

#include <string>

namespace tarvo {

struct ChatMessage {
    std::string id;
    std::string user;
    std::string color;
    std::string text;

    bool operator==(const ChatMessage&) const = default;
};

}  // namespace tarvo
