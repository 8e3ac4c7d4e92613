// --unitscan, the end of each hero's block: the ability list, the items and
// the documented chain from the AHer ability to the hero's level.
#include "mem/unitscan/unit_walk.h"

namespace tarvo {

void check_hero_abilities(std::string&, const UnitWalk&, const ObjectSnapshot&) {}

}  // namespace tarvo
