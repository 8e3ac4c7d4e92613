// Ready-made unit worlds for the army reader's tests and benchmark.
#pragma once

#include "support/unit_world.h"

namespace tarvo::test {

// Red (colour 0, Human) against blue (colour 1, Orc): workers, a few unit
// types, one hero each with skills and items, research of both players and
// two neutral creeps (owner 24).
UnitWorld two_player_world();

// A 4v4 game in its late stage: 8 players with about 50 units each (400 in
// all), 12 heroes with skills and full inventories, research and resources.
UnitWorld four_vs_four_world();

}  // namespace tarvo::test
