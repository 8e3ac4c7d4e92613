#include "gui/gui_app.h"

namespace tarvo {

Lang current_language(GuiApp& app) { return app.app_settings->lock()->language; }

}  // namespace tarvo
