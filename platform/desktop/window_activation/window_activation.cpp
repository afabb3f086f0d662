/*
 * Finds the top-level window of the running process through libxcb and asks the window manager to
 * activate it. activateProcessWindow drives everything: it loads the function table, connects,
 * wraps the connection in a Display, checks for a suitable window manager, picks a window, settles
 * on a timestamp and sends the request. Display holds the state the steps share: the connection,
 * the interned atoms and a helper window made on demand. Property reads are split into asking and
 * reading, so that many can travel in one round trip. A startup token, when given, supplies the
 * time, is written to the window before the request, and is announced as finished after it.
 */
#include "platform/desktop/window_activation/window_activation.h"

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace layer::desktop {

namespace {

// The few libxcb functions used here, resolved from the library opened at run
// time; the prototypes are libxcb's own.
struct Xcb {
  decltype(&xcb_connect) connect;
  decltype(&xcb_connection_has_error) connection_has_error;
  decltype(&xcb_disconnect) disconnect;
  decltype(&xcb_get_setup) get_setup;
  decltype(&xcb_setup_roots_iterator) setup_roots_iterator;
  decltype(&xcb_screen_next) screen_next;
  decltype(&xcb_generate_id) generate_id;
  decltype(&xcb_get_file_descriptor) get_file_descriptor;
  decltype(&xcb_flush) flush;
  decltype(&xcb_poll_for_event) poll_for_event;
  decltype(&xcb_request_check) request_check;
  decltype(&xcb_intern_atom) intern_atom;
  decltype(&xcb_intern_atom_reply) intern_atom_reply;
  decltype(&xcb_get_property) get_property;
  decltype(&xcb_get_property_reply) get_property_reply;
  decltype(&xcb_get_property_value) get_property_value;
  decltype(&xcb_get_property_value_length) get_property_value_length;
  decltype(&xcb_change_property) change_property;
  decltype(&xcb_create_window) create_window;
  decltype(&xcb_destroy_window_checked) destroy_window_checked;
  decltype(&xcb_send_event) send_event;
  decltype(&xcb_send_event_checked) send_event_checked;

  // Null when the library or one of its functions is missing. Opened once and
  // never closed: it stays in the process like every library the JVM loads.
  static const Xcb* load() {
    // Initialising a function-local static is thread-safe and happens once, so a failure is
    // remembered too: after a null result, later calls return null without trying again.
    static const Xcb* const loaded = [] () -> const Xcb* {
      void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
      if (library == nullptr) return nullptr;
      // Static, because the returned pointer must stay valid after the lambda ends.
      static Xcb xcb;
      bool complete = true;
      // A missing symbol only clears the flag and binding goes on; the partly filled table is
      // never handed out, since the lambda then returns null. Each name must match the field it
      // fills, as the cast hides a mismatch from the compiler.
      auto bind = [&](auto& function, const char* name) {
        void* symbol = dlsym(library, name);
        complete = complete && symbol != nullptr;
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(symbol);
      };
      bind(xcb.connect, "xcb_connect");
      bind(xcb.connection_has_error, "xcb_connection_has_error");
      bind(xcb.disconnect, "xcb_disconnect");
      bind(xcb.get_setup, "xcb_get_setup");
      bind(xcb.setup_roots_iterator, "xcb_setup_roots_iterator");
      bind(xcb.screen_next, "xcb_screen_next");
      bind(xcb.generate_id, "xcb_generate_id");
      bind(xcb.get_file_descriptor, "xcb_get_file_descriptor");
      bind(xcb.flush, "xcb_flush");
      bind(xcb.poll_for_event, "xcb_poll_for_event");
      bind(xcb.request_check, "xcb_request_check");
      bind(xcb.intern_atom, "xcb_intern_atom");
      bind(xcb.intern_atom_reply, "xcb_intern_atom_reply");
      bind(xcb.get_property, "xcb_get_property");
      bind(xcb.get_property_reply, "xcb_get_property_reply");
      bind(xcb.get_property_value, "xcb_get_property_value");
      bind(xcb.get_property_value_length, "xcb_get_property_value_length");
      bind(xcb.change_property, "xcb_change_property");
      bind(xcb.create_window, "xcb_create_window");
      bind(xcb.destroy_window_checked, "xcb_destroy_window_checked");
      bind(xcb.send_event, "xcb_send_event");
      bind(xcb.send_event_checked, "xcb_send_event_checked");
      return complete ? &xcb : nullptr;
    }();
    return loaded;
  }
};

// libxcb allocates replies, errors and events with malloc and leaves freeing them to the caller,
// so delete would be wrong here.
struct FreeDeleter {
  void operator()(void* reply) const noexcept { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Indexes into both kAtomNames and Display::atoms_. A new entry goes before kAtomCount, with its
// name at the same position in kAtomNames; a name left out would leave a null pointer for strlen
// in the Display constructor.
enum Atom : size_t {
  kNetSupported,
  kNetSupportingWmCheck,
  kNetClientList,
  kNetClientListStacking,
  kNetActiveWindow,
  kNetWmPid,
  kNetWmState,
  kNetWmStateHidden,
  kNetWmWindowType,
  kNetWmWindowTypeNormal,
  kNetWmWindowTypeDialog,
  kNetStartupId,
  kNetStartupInfoBegin,
  kNetStartupInfo,
  kUtf8String,
  kAtomCount,
};
constexpr std::array<const char*, kAtomCount> kAtomNames = {
    "_NET_SUPPORTED",           "_NET_SUPPORTING_WM_CHECK",   "_NET_CLIENT_LIST",
    "_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW",        "_NET_WM_PID",
    "_NET_WM_STATE",            "_NET_WM_STATE_HIDDEN",       "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_STARTUP_ID",
    "_NET_STARTUP_INFO_BEGIN",  "_NET_STARTUP_INFO",          "UTF8_STRING",
};

// EWMH: a request from an application (a pager's would be 2).
constexpr uint32_t kSourceApplication = 1;
// How long the X server may take to report our own property change.
constexpr std::chrono::milliseconds kServerTimeLimit{2000};
// Property values read here are short lists; a longer one is cut off here.
constexpr uint32_t kMaxPropertyWords = 65536;

// Wraps a connection it does not own: the caller keeps it open for longer than this object,
// because the destructor still sends on it.
class Display {
 public:
  Display(const Xcb& xcb, xcb_connection_t* connection, xcb_screen_t* screen)
      : xcb_(xcb), connection_(connection), screen_(screen) {
    // Sends all the requests before reading a reply, so the 15 atoms cost one round trip instead
    // of 15.
    std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies{};
    for (size_t i = 0; i < kAtomCount; ++i) {
      cookies[i] = xcb_.intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
    }
    for (size_t i = 0; i < kAtomCount; ++i) {
      Reply<xcb_intern_atom_reply_t> reply(xcb_.intern_atom_reply(connection_, cookies[i], nullptr));
      // A failed lookup is stored as XCB_ATOM_NONE, a value contains() refuses to match.
      atoms_[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
  }
  // Waits until the server has done every request: a connection closed at
  // once may lose what it sent last.
  ~Display() {
    // Without a helper window there is nothing to clean up. Otherwise its destruction is the last
    // request, and since the server handles a connection's requests in order, the answer to it
    // shows that the earlier ones were handled too.
    if (helper_ == XCB_WINDOW_NONE) return;
    Reply<xcb_generic_error_t> error(
        xcb_.request_check(connection_, xcb_.destroy_window_checked(connection_, helper_)));
  }
  // A copy would destroy the same helper window a second time.
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  xcb_atom_t atom(Atom which) const { return atoms_[which]; }
  xcb_window_t root() const { return screen_->root; }

  // Only queues the request; the cookie must later be passed to words() or text(), which wait for
  // the reply. The limit counts 32-bit units, so 65536 of them allow 262144 bytes.
  xcb_get_property_cookie_t ask(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
    return xcb_.get_property(connection_, 0, window, property, type, 0, kMaxPropertyWords);
  }
  // The value as 32-bit items, empty when the property is absent or of another type or format.
  std::vector<uint32_t> words(xcb_get_property_cookie_t cookie) const {
    Reply<xcb_get_property_reply_t> reply(xcb_.get_property_reply(connection_, cookie, nullptr));
    // An absent property is reported with type NONE. When the type differs from the one asked for,
    // the server sends the real type but no data, so the length below is 0 and the list comes out
    // empty.
    if (!reply || reply->format != 32 || reply->type == XCB_ATOM_NONE) return {};
    const auto* values = static_cast<const uint32_t*>(xcb_.get_property_value(reply.get()));
    // The length is in bytes: 8 bytes give 2 items.
    return std::vector<uint32_t>(values, values + xcb_.get_property_value_length(reply.get()) / 4);
  }
  // Keeps the bytes as stored, including a trailing NUL if there is one, and tells an absent
  // property (nullopt) from an empty one.
  std::optional<std::string> text(xcb_get_property_cookie_t cookie) const {
    Reply<xcb_get_property_reply_t> reply(xcb_.get_property_reply(connection_, cookie, nullptr));
    if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* bytes = static_cast<const char*>(xcb_.get_property_value(reply.get()));
    return std::string(bytes, static_cast<size_t>(xcb_.get_property_value_length(reply.get())));
  }
  std::vector<uint32_t> words(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
    return words(ask(window, property, type));
  }

  // An unmapped window of ours: the X server stamps its property changes with
  // the server's time, and startup messages name it as their sender.
  xcb_window_t helper() {
    if (helper_ == XCB_WINDOW_NONE) {
      helper_ = xcb_.generate_id(connection_);
      const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
      // An input-only window must have depth 0, which XCB_COPY_FROM_PARENT is here, and border
      // width 0. Property events are selected at creation, so the first change in serverTime() is
      // already reported.
      xcb_.create_window(connection_, XCB_COPY_FROM_PARENT, helper_, root(), -1, -1, 1, 1, 0,
                         XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    }
    return helper_;
  }

  // The X server's time now: the time of a property change of our own.
  std::optional<uint32_t> serverTime() {
    const xcb_window_t window = helper();
    // Appending zero bytes leaves the value as it is, yet the server still sends a PropertyNotify
    // carrying its current time.
    xcb_.change_property(connection_, XCB_PROP_MODE_APPEND, window, atom(kNetStartupId), atom(kUtf8String), 8, 0,
                         nullptr);
    // Without the flush the request could stay in libxcb's buffer and the loop below would wait
    // for an event that cannot come.
    xcb_.flush(connection_);
    const auto end = std::chrono::steady_clock::now() + kServerTimeLimit;
    while (true) {
      // Empties libxcb's own queue before sleeping: events it has already read from the socket
      // would not wake poll().
      while (xcb_generic_event_t* event = xcb_.poll_for_event(connection_)) {
        Reply<xcb_generic_event_t> owned(event);
        // The top bit marks events made by SendEvent and is not part of the type.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
          const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
          if (notify->window == window) return notify->time;
        }
      }
      // A null event means either an empty queue or a broken connection; this tells them apart.
      if (xcb_.connection_has_error(connection_) != 0) return std::nullopt;
      // Worked out again from the fixed end on each turn, so unrelated events cannot stretch the
      // limit: after 1500 ms, 500 ms are left.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      // The result of poll() is not needed: after readiness, a timeout or a signal the loop checks
      // the queue, the connection and the clock again.
      pollfd descriptor{xcb_.get_file_descriptor(connection_), POLLIN, 0};
      ::poll(&descriptor, 1, static_cast<int>(left.count()));
    }
  }

  // Only queued here; being sent on the same connection before the activation request, it reaches
  // the server first.
  void setStartupId(xcb_window_t window, const std::string& token) {
    xcb_.change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(kNetStartupId), atom(kUtf8String), 8,
                         static_cast<uint32_t>(token.size()), token.data());
  }

  // A startup notification message: 20 bytes an event, the first one typed
  // _NET_STARTUP_INFO_BEGIN, the rest _NET_STARTUP_INFO, sent to the root.
  void broadcastStartupMessage(const std::string& message) {
    const xcb_window_t sender = helper();
    // For the token x_TIME5 the message is 12 + 7 + 1 + 1 = 21 bytes: the first event carries 20
    // and the second only the closing NUL, with the rest of its data left zero by the initialiser.
    for (size_t offset = 0; offset < message.size(); offset += 20) {
      xcb_client_message_event_t event{};
      event.response_type = XCB_CLIENT_MESSAGE;
      event.format = 8;
      event.window = sender;
      event.type = atom(offset == 0 ? kNetStartupInfoBegin : kNetStartupInfo);
      std::memcpy(event.data.data8, message.data() + offset, std::min<size_t>(20, message.size() - offset));
      xcb_.send_event(connection_, 0, root(), XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
    }
  }

  // True means that the server reported no error in passing the message on, not that the window
  // manager has acted on it. The time lets the window manager judge whether the request is newer
  // than the user's last action elsewhere.
  bool requestActivation(xcb_window_t window, uint32_t time) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(kNetActiveWindow);
    // The requestor's currently active window: none of ours is, or it would
    // already be in front.
    event.data.data32[0] = kSourceApplication;
    event.data.data32[1] = time;
    event.data.data32[2] = XCB_WINDOW_NONE;
    // This mask on the root is how a client message reaches the window manager, which is the
    // client that selects substructure redirection there.
    const xcb_void_cookie_t cookie =
        xcb_.send_event_checked(connection_, 0, root(),
                                XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                                reinterpret_cast<const char*>(&event));
    // Flushes and waits for the server's verdict; a null error means none was reported.
    Reply<xcb_generic_error_t> error(xcb_.request_check(connection_, cookie));
    return !error;
  }

 private:
  const Xcb& xcb_;
  xcb_connection_t* connection_;
  xcb_screen_t* screen_;
  std::array<xcb_atom_t, kAtomCount> atoms_{};
  xcb_window_t helper_ = XCB_WINDOW_NONE;
};

// Refusing XCB_ATOM_NONE keeps an atom that could not be interned from matching a zero in a
// property.
bool contains(const std::vector<uint32_t>& values, uint32_t value) {
  return value != XCB_ATOM_NONE && std::find(values.begin(), values.end(), value) != values.end();
}

// An EWMH window manager is running when the root's check window names itself
// too (a stale property of one that ended does not), and it handles activation.
bool windowManagerActivates(const Display& display) {
  const std::vector<uint32_t> check =
      display.words(display.root(), display.atom(kNetSupportingWmCheck), XCB_ATOM_WINDOW);
  if (check.size() != 1) return false;
  // If the check window no longer exists, the request fails and the list is empty, which the size
  // test below rejects.
  const std::vector<uint32_t> own = display.words(check[0], display.atom(kNetSupportingWmCheck), XCB_ATOM_WINDOW);
  if (own.size() != 1 || own[0] != check[0]) return false;
  return contains(display.words(display.root(), display.atom(kNetSupported), XCB_ATOM_ATOM),
                  display.atom(kNetActiveWindow));
}

std::string hostName() {
  // One byte is held back from gethostname, so the zero-filled array stays terminated even when
  // the name is cut. An empty result makes processWindow reject every window.
  std::array<char, 256> name{};
  if (gethostname(name.data(), name.size() - 1) != 0) return {};
  return name.data();
}

// This process's managed top-level window that the user last had in front.
std::optional<xcb_window_t> processWindow(const Display& display) {
  std::vector<uint32_t> clients =
      display.words(display.root(), display.atom(kNetClientListStacking), XCB_ATOM_WINDOW);
  // The stacking list runs from bottom to top. The fallback is in mapping order, oldest first, so
  // there the newest window stands in for the topmost.
  if (clients.empty()) clients = display.words(display.root(), display.atom(kNetClientList), XCB_ATOM_WINDOW);
  struct Asked {
    xcb_window_t window;
    xcb_get_property_cookie_t pid, machine, type, state;
  };
  // Asked all at once, then read: one round trip for the whole list.
  std::vector<Asked> asked;
  asked.reserve(clients.size());
  // Walks backwards so that the topmost window is considered first.
  for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
    // The host name may be stored under one of several text types, hence ANY. A window that closes
    // in the meantime yields empty replies and is dropped by the pid test.
    asked.push_back({*it, display.ask(*it, display.atom(kNetWmPid), XCB_ATOM_CARDINAL),
                     display.ask(*it, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_ANY),
                     display.ask(*it, display.atom(kNetWmWindowType), XCB_ATOM_ATOM),
                     display.ask(*it, display.atom(kNetWmState), XCB_ATOM_ATOM)});
  }
  const uint32_t pid = static_cast<uint32_t>(getpid());
  const std::string host = hostName();
  std::optional<xcb_window_t> visible;
  std::optional<xcb_window_t> minimised;
  for (const Asked& a : asked) {
    // Every reply is read, so none is left queued on the connection.
    const std::vector<uint32_t> windowPid = display.words(a.pid);
    const std::optional<std::string> machine = display.text(a.machine);
    const std::vector<uint32_t> types = display.words(a.type);
    const std::vector<uint32_t> state = display.words(a.state);
    if (visible) continue;
    if (windowPid.size() != 1 || windowPid[0] != pid) continue;
    // Going through c_str() cuts the value at its first NUL, so a property stored as "vm" plus a
    // terminator still equals the host name "vm".
    if (!machine || host.empty() || std::string(machine->c_str()) != host) continue;
    // The first type the window gives is its preferred one.
    if (!types.empty() && types[0] != display.atom(kNetWmWindowTypeNormal) &&
        types[0] != display.atom(kNetWmWindowTypeDialog))
      continue;
    // The first match of each kind wins. With a minimised A on top of visible B and C, A is kept
    // as minimised, B as visible, and B is returned.
    if (contains(state, display.atom(kNetWmStateHidden))) {
      if (!minimised) minimised = a.window;
    } else {
      visible = a.window;
    }
  }
  return visible ? visible : minimised;
}

// Carries the table because disconnect is a pointer found at run time. xcb_connect returns an
// object even when it fails, and that one has to be released as well.
struct ConnectionDeleter {
  const Xcb* xcb;
  void operator()(xcb_connection_t* connection) const noexcept { xcb->disconnect(connection); }
};

}  // namespace

std::optional<uint32_t> activationTokenTime(std::string_view token) {
  // The last occurrence counts, so "_TIME12_TIME34" gives 34.
  const size_t at = token.rfind("_TIME");
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view digits = token.substr(at + 5);
  // Ten digits are enough for the largest 32-bit value, 4294967295, and cannot overflow the 64-bit
  // sum; the check after the loop then turns away 4294967296 and above.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  uint64_t time = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    time = time * 10 + static_cast<uint64_t>(c - '0');
  }
  if (time > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(time);
}

std::string startupRemoveMessage(std::string_view token) {
  std::string message = "remove: ID=\"";
  for (char c : token) {
    // A quote or backslash gets a backslash in front, so the token a"b becomes ID="a\"b" and
    // cannot end the quoted value early.
    if (c == '"' || c == '\\') message += '\\';
    message += c;
  }
  message += '"';
  // Part of the string's size, so broadcastStartupMessage sends it and receivers can see where the
  // message ends.
  message += '\0';
  return message;
}

WindowActivation activateProcessWindow(const std::optional<std::string>& activationToken) {
  // One at a time: two requests at once would only race each other for the
  // front, and connecting reads the display's authority file.
  static std::mutex oneAtATime;
  // Taken before the connection is made and so released after it has closed; it also covers the
  // one-time loading.
  std::lock_guard lock(oneAtATime);
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return WindowActivation::noDisplay;
  const Xcb* xcb = Xcb::load();
  if (xcb == nullptr) return WindowActivation::noDisplay;
  int screenNumber = 0;
  // Also reports the screen the display name selects: ":0.1" sets screenNumber to 1.
  std::unique_ptr<xcb_connection_t, ConnectionDeleter> connection(xcb->connect(name, &screenNumber),
                                                                  ConnectionDeleter{xcb});
  if (xcb->connection_has_error(connection.get()) != 0) return WindowActivation::noDisplay;
  xcb_screen_iterator_t screens = xcb->setup_roots_iterator(xcb->get_setup(connection.get()));
  // Steps from the first screen to the chosen one. If the server has fewer screens, rem reaches 0
  // and the call gives up instead of reading past the list.
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb->screen_next(&screens);
  if (screens.rem == 0) return WindowActivation::noDisplay;

  // Declared after the connection and so destroyed before it, while the helper window can still be
  // removed. The screen data belongs to the connection too.
  Display display(*xcb, connection.get(), screens.data);
  if (!windowManagerActivates(display)) return WindowActivation::noWindowManager;
  const std::optional<xcb_window_t> window = processWindow(display);
  if (!window) return WindowActivation::noWindow;

  std::optional<uint32_t> time;
  if (activationToken && !activationToken->empty()) {
    // Stays empty for a token without a usable time, such as "x_TIME12a"; the server is then asked
    // below, though the token is still set on the window.
    time = activationTokenTime(*activationToken);
    display.setStartupId(*window, *activationToken);
  }
  if (!time) time = display.serverTime();
  // If the server gives no time either, XCB_CURRENT_TIME (0) is sent in its place.
  if (!display.requestActivation(*window, time.value_or(XCB_CURRENT_TIME))) return WindowActivation::noWindow;
  if (activationToken && !activationToken->empty()) {
    // Sent only once the request has gone through; after an error the startup sequence is left
    // open. The Display destructor waits until the server has handled these events.
    display.broadcastStartupMessage(startupRemoveMessage(*activationToken));
  }
  return WindowActivation::activated;
}

}  // namespace layer::desktop
