/*
 * Maps race numbers to display texts; slot codes add two names and pass every other code to
 * race_name, so an unknown code ends as "Other".
 */
#include "mem/mod/race_names.h"

namespace tarvo {

std::string_view race_name(std::uint32_t race) {
    switch (race) {
        case 1: return "Human";
        case 2: return "Orc";
        case 3: return "Undead";
        case 4: return "Night Elf";
        default: return "Other";
    }
}

std::string_view slot_race_name(std::uint32_t code) {
    switch (code) {
        case 5: return "Demon";
        case 8: return "Creep";
        default: return race_name(code);
    }
}

}  // namespace tarvo
