#include "platform/platform.h"

#include <xcb/xcb.h>

namespace platform {

// X11 measures everything in device pixels and has no per-screen logical scale, so both sizes are those of
// the X screen the client will open on. Asking the server directly keeps this usable before Qt starts.
//
// The connection stays open until the next measurement or the end of the process: a server whose last
// client leaves resets itself (Xvfb does by default) and refuses connections meanwhile, which would catch
// Qt's own connection made right after this one.
ScreenMetrics primaryScreenMetrics()
{
    static xcb_connection_t *kept = nullptr;
    ScreenMetrics metrics;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return metrics;
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return metrics;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem && i < screenNumber; ++i)
        xcb_screen_next(&it);
    if (it.rem) {
        metrics.logicalWidth = metrics.physicalWidth = it.data->width_in_pixels;
        metrics.logicalHeight = metrics.physicalHeight = it.data->height_in_pixels;
    }
    if (kept)
        xcb_disconnect(kept);
    kept = connection;
    return metrics;
}

} // namespace platform
