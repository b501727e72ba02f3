#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace d2s::gui {

// Looks up an environment variable: its value, or null when it is not set.
using Environment = std::function<const char*(const char*)>;

// The platform plugins that Qt tries in turn, as QGuiApplication picks them
// from the environment: the ';'-separated list in QT_QPA_PLATFORM when that
// is set (each name without its ':' arguments); otherwise wayland when
// WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is "wayland", then xcb.
std::vector<std::string> PlatformsToTry(const Environment& env);

// Qt ends the process with abort() when none of its platforms can start,
// and a platform that talks to a display server cannot start when the
// server does not answer. This asks the servers first: it returns why no
// platform can reach its server ("cannot connect to the X display ':99'",
// reasons joined by " and "), or nothing when one of them answers or a
// platform that needs no server (offscreen, vnc, ...) is among them.
std::optional<std::string> WhyNoDisplay(const Environment& env);

}  // namespace d2s::gui
