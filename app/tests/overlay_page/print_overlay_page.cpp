// Writes the overlay page exactly as the program holds it to standard output,
// so that the browser tests load the embedded bytes.
#include <cstdio>

#include "overlay_http/page/overlay_page.h"

int main() {
    const std::string_view page = tarvo::overlay_page_html();
    const bool written = std::fwrite(page.data(), 1, page.size(), stdout) == page.size();
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}
