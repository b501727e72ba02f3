#include "app/gui/display_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>
#include <string_view>

#include "model/text.h"

namespace d2s::gui {

namespace {

bool IsSet(const char* value) {
  return value != nullptr && *value != '\0';
}

// `text` in quotes, its control bytes written as \xNN, so that a message
// stays one line whatever the environment holds.
std::string InQuotes(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      quoted += c;
    } else {
      quoted += "\\x";
      AppendHex(quoted, byte, HexDigits::kUpper);
    }
  }
  return quoted + "'";
}

// Why the X server of DISPLAY cannot be reached, or nothing when it answers.
std::optional<std::string> WhyNoX(const Environment& env) {
  const char* display = env("DISPLAY");
  if (!IsSet(display)) return "DISPLAY is not set";
  xcb_connection_t* connection = xcb_connect(display, nullptr);
  const int error = xcb_connection_has_error(connection);
  xcb_disconnect(connection);
  if (error == 0) return std::nullopt;
  if (error == XCB_CONN_CLOSED_PARSE_ERR)
    return "DISPLAY " + InQuotes(display) + " is no X display name";
  return "cannot connect to the X display " + InQuotes(display);
}

// Why the Wayland compositor cannot be reached, or nothing when it answers.
// The socket is found as libwayland-client finds it.
std::optional<std::string> WhyNoWayland(const Environment& env) {
  // A connection handed down by the parent process.
  if (IsSet(env("WAYLAND_SOCKET"))) return std::nullopt;
  const char* display = env("WAYLAND_DISPLAY");
  const std::string name = display != nullptr ? display : "wayland-0";
  const std::string reason = "cannot connect to the Wayland display " + InQuotes(name);
  std::string path;
  if (name.starts_with('/')) {
    path = name;
  } else {
    const char* runtimeDir = env("XDG_RUNTIME_DIR");
    if (!IsSet(runtimeDir)) return reason + " (XDG_RUNTIME_DIR is not set)";
    path = std::string(runtimeDir) + "/" + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return reason;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return reason;
  const bool connected =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  if (connected) return std::nullopt;
  return reason;
}

}  // namespace

std::vector<std::string> PlatformsToTry(const Environment& env) {
  const char* chosen = env("QT_QPA_PLATFORM");
  if (!IsSet(chosen)) {
    const char* session = env("XDG_SESSION_TYPE");
    // Qt takes a WAYLAND_DISPLAY that is set but empty for one that names a
    // display, and so does libwayland-client below.
    if (env("WAYLAND_DISPLAY") != nullptr ||
        (session != nullptr && std::string_view(session) == "wayland"))
      return {"wayland", "xcb"};
    return {"xcb"};
  }
  std::vector<std::string> platforms;
  std::string_view list = chosen;
  while (!list.empty()) {
    const std::size_t end = list.find(';');
    const std::string_view entry = list.substr(0, end);
    const std::string_view name = entry.substr(0, entry.find(':'));
    if (!name.empty()) platforms.emplace_back(name);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
  }
  return platforms;
}

std::optional<std::string> WhyNoDisplay(const Environment& env) {
  std::string reasons;
  for (const std::string& platform : PlatformsToTry(env)) {
    std::optional<std::string> why;
    if (platform == "xcb") {
      why = WhyNoX(env);
    } else if (platform.starts_with("wayland")) {
      why = WhyNoWayland(env);
    }
    if (!why) return std::nullopt;
    if (reasons.find(*why) != std::string::npos) continue;
    if (!reasons.empty()) reasons += " and ";
    reasons += *why;
  }
  if (reasons.empty()) return std::nullopt;
  return reasons;
}

}  // namespace d2s::gui
