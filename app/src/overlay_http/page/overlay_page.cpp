#include "overlay_http/page/overlay_page.h"

namespace tarvo {

namespace {

// overlay.html, followed by one zero byte (so that the array is never empty).
constexpr unsigned char PAGE_BYTES[] = {
#include "overlay_page_bytes.inc"
};

}  // namespace

std::string_view overlay_page_html() {
    return {reinterpret_cast<const char*>(PAGE_BYTES), sizeof(PAGE_BYTES) - 1};
}

}  // namespace tarvo
