#include "gui/fonts/embedded_font.h"

namespace tarvo {

namespace {

// DejaVuSans.ttf, followed by one zero byte.
constexpr unsigned char DEJAVU_SANS[] = {
#include "dejavu_sans_bytes.inc"
};

}  // namespace

std::span<const unsigned char> dejavu_sans_bytes() { return {DEJAVU_SANS, sizeof(DEJAVU_SANS) - 1}; }

}  // namespace tarvo
