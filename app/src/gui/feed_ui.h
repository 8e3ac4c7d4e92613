// What the update feed says: the maker's banner, the running version with a
// notice of a newer one, the published links and the version history. Drawn
// from a copy of the feed; nothing here holds a lock.
#pragma once

#include "gui/translations/lang.h"
#include "meta/meta_records.h"

namespace tarvo {

// Banner, version row and the changelog section (closed by default).
void update_feed_ui(Lang lang, const MetaFeed& feed);

// "Version 0.3.0", the update notice and the links, wrapping as needed. Links
// with an empty address are skipped; one whose address is not an absolute web
// address is drawn as plain text and opens nothing.
void version_row_ui(Lang lang, const MetaFeed& feed);

// Per entry: "{version}  ({date})" strong, "   • {change}" lines, 4 points of space.
void changelog_list_ui(const MetaFeed& feed);

}  // namespace tarvo
