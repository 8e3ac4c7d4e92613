// The window's own font, DejaVu Sans, held in the program.
#pragma once

#include <span>

namespace tarvo {

// The bytes of DejaVuSans.ttf; static, never freed.
std::span<const unsigned char> dejavu_sans_bytes();

}  // namespace tarvo
