// Characters that the window drew and its font atlas lacks. The toolkit draws
// such a character with its fallback glyph and says nothing, so the widget
// helpers hand every text they draw to `note_drawn_text`, which notes the
// characters that the current font lacks; the font step takes them and adds
// those that a font holds (window_fonts.h).
//
// A character is noted once: from then on it is either on its way into the
// atlas or known to be missing from every font, and is not asked for again
// until the fonts change.
#pragma once

#include <bitset>
#include <cstddef>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace tarvo {

// The atlas fonts that characters are noted for, by their index in the atlas.
inline constexpr std::size_t kAtlasFonts = 4;

class GlyphDemand {
public:
    // Notes a character that the atlas font `font` lacks; nothing when it
    // was noted before.
    void note(std::size_t font, ImWchar code_point);

    // The characters noted since the last call, per atlas font.
    std::vector<ImWchar> take(std::size_t font);
    bool has_new() const;

    // Forgets every character noted, so that each is asked for again (new
    // fonts may hold what the old ones lacked).
    void forget();

private:
    std::bitset<0x10000> seen_[kAtlasFonts];
    std::vector<ImWchar> new_[kAtlasFonts];
};

// Installs the demand that `note_drawn_text` writes to (none: nothing is noted).
void set_glyph_demand(GlyphDemand* demand);

// Notes the characters of `text` that the current font of the current
// context lacks. Cheap enough for every text of every frame: ASCII text is
// passed over at once, and each other character costs a table lookup.
void note_drawn_text(std::string_view text);

}  // namespace tarvo
