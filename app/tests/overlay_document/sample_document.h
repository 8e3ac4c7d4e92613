// A document that fills every record of the overlay data, for the golden and
// key-order tests.
#pragma once

#include "overlay_http/document/overlay_data.h"

namespace tarvo {

OverlayData sample_overlay_document();

}  // namespace tarvo
