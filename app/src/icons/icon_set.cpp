#include "icons/icon_set.h"

#include <atomic>

#include "common/text.h"

namespace tarvo {

namespace {

// What the preload thread stored: icons, or nothing for a failed build. Set
// once and never freed, so readers may keep pointers into it.
using StoredIcons = std::optional<GameIcons>;

std::atomic<const StoredIcons*>& stored_icons() {
    static std::atomic<const StoredIcons*> stored{nullptr};
    return stored;
}

}  // namespace

bool set_icon_set(std::optional<GameIcons> icons) {
    const auto* fresh = new StoredIcons(std::move(icons));
    const StoredIcons* expected = nullptr;
    if (stored_icons().compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return true;
    delete fresh;
    return false;
}

const GameIcons* loaded_icons() {
    const StoredIcons* stored = stored_icons().load(std::memory_order_acquire);
    if (stored == nullptr || !stored->has_value()) return nullptr;
    return &**stored;
}

std::optional<IconBytes> icon_lookup(const GameIcons& icons, std::string_view id) {
    auto found = icons.icons.find(unicode_lower(id));
    if (found == icons.icons.end()) return std::nullopt;
    return found->second;
}

}  // namespace tarvo
