// Asks an X window to close as a window manager does when its close button
// is clicked: a WM_DELETE_WINDOW client message. Xvfb has no window manager,
// so the end-to-end test sends it with this.
//
// Usage: close_request WINDOW_ID   (on the display in DISPLAY)
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data());
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: close_request WINDOW_ID\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long window = std::strtoul(argv[1], &end, 0);
  if (*end != '\0' || window == 0) {
    std::fprintf(stderr, "close_request: '%s' is no window id\n", argv[1]);
    return 2;
  }
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    std::fprintf(stderr, "close_request: cannot connect to the display\n");
    xcb_disconnect(connection);
    return 2;
  }
  xcb_client_message_event_t message;
  std::memset(&message, 0, sizeof message);
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = static_cast<xcb_window_t>(window);
  message.type = Atom(connection, "WM_PROTOCOLS");
  message.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
  message.data.data32[1] = XCB_CURRENT_TIME;
  const xcb_void_cookie_t sent =
      xcb_send_event_checked(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                             reinterpret_cast<const char*>(&message));
  xcb_generic_error_t* error = xcb_request_check(connection, sent);
  const bool ok = error == nullptr && message.type != xcb_atom_t{XCB_ATOM_NONE};
  std::free(error);
  xcb_disconnect(connection);
  if (!ok) std::fprintf(stderr, "close_request: the message could not be sent\n");
  return ok ? 0 : 1;
}
