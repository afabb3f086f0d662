// Runs on the private display of gui-desktop-session, with openbox
// (--window-manager, LAYER_TEST_WINDOW_MANAGER set) or without a window
// manager. The windows are made here with libxcb, as a toolkit makes them;
// another program's window is a real xmessage.
#include "platform/desktop/window_activation/window_activation.h"
#include "platform/desktop/testing/wait_for.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace layer::desktop {
namespace {

using namespace std::chrono_literals;

// The window manager and the other program get time enough on a busy machine.
bool waitFor(const std::function<bool()>& condition) { return testing::waitFor(condition, 30s); }

bool withWindowManager() { return std::getenv("LAYER_TEST_WINDOW_MANAGER") != nullptr; }

std::string hostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// The test's own connection to the display, the one its windows belong to.
class X {
 public:
  X() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_) == 0) screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  }
  ~X() { xcb_disconnect(connection_); }
  bool ok() const { return screen_ != nullptr; }
  xcb_connection_t* c() const { return connection_; }
  xcb_window_t root() const { return screen_->root; }

  xcb_atom_t atom(const char* name) const {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;
  PropertyReply property(xcb_window_t window, const char* name) const {
    return PropertyReply(
        xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, atom(name), XCB_ATOM_ANY, 0, 1024),
                               nullptr),
        &std::free);
  }
  std::vector<uint32_t> words(xcb_window_t window, const char* name) const {
    PropertyReply reply = property(window, name);
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
  }
  std::string text(xcb_window_t window, const char* name) const {
    PropertyReply reply = property(window, name);
    if (!reply || reply->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       xcb_get_property_value_length(reply.get()));
  }
  xcb_window_t active() const {
    const std::vector<uint32_t> active = words(root(), "_NET_ACTIVE_WINDOW");
    return active.empty() ? xcb_window_t{XCB_WINDOW_NONE} : active[0];
  }
  bool managed(xcb_window_t window) const {
    const std::vector<uint32_t> clients = words(root(), "_NET_CLIENT_LIST");
    return std::find(clients.begin(), clients.end(), window) != clients.end();
  }
  bool hidden(xcb_window_t window) const {
    const std::vector<uint32_t> state = words(window, "_NET_WM_STATE");
    return std::find(state.begin(), state.end(), atom("_NET_WM_STATE_HIDDEN")) != state.end();
  }

 private:
  xcb_connection_t* connection_;
  xcb_screen_t* screen_ = nullptr;
};

struct WindowSpec {
  std::string name;
  uint32_t pid = static_cast<uint32_t>(getpid());
  std::string machine = hostName();
  const char* type = "_NET_WM_WINDOW_TYPE_NORMAL";
};

// A top-level window as toolkits make one: title, class, pid, host, type, mapped.
class TestWindow {
 public:
  TestWindow(X& x, const WindowSpec& spec) : x_(x), id_(xcb_generate_id(x.c())) {
    const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(x.c(), XCB_COPY_FROM_PARENT, id_, x.root(), 100, 100, 200, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_change_property(x.c(), XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, spec.name.size(),
                        spec.name.data());
    const char wmClass[] = "window_activation_test\0WindowActivationTest";
    xcb_change_property(x.c(), XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass,
                        wmClass);
    xcb_change_property(x.c(), XCB_PROP_MODE_REPLACE, id_, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                        &spec.pid);
    xcb_change_property(x.c(), XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8,
                        spec.machine.size(), spec.machine.data());
    const xcb_atom_t type = x.atom(spec.type);
    xcb_change_property(x.c(), XCB_PROP_MODE_REPLACE, id_, x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &type);
    xcb_map_window(x.c(), id_);
    xcb_flush(x.c());
  }
  ~TestWindow() {
    xcb_destroy_window(x_.c(), id_);
    xcb_flush(x_.c());
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  xcb_window_t id() const { return id_; }

  // ICCCM's iconify request, which the window manager answers by hiding it.
  void minimise() {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id_;
    event.type = x_.atom("WM_CHANGE_STATE");
    event.data.data32[0] = XCB_ICCCM_WM_STATE_ICONIC;
    xcb_send_event(x_.c(), 0, x_.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(x_.c());
  }

 private:
  static constexpr uint32_t XCB_ICCCM_WM_STATE_ICONIC = 3;
  X& x_;
  xcb_window_t id_;
};

// Another program's window in front of everything: a real xmessage, ended
// with the test. Each one has a name of its own, so that a test waiting for a
// second one never takes the first one's window for it.
class OtherProgram {
 public:
  explicit OtherProgram(X& x) : x_(x), name_("other-program-" + std::to_string(++started_)) {
    const char* argv[] = {"xmessage", "-name", name_.c_str(), "another program", nullptr};
    if (posix_spawnp(&pid_, "xmessage", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
  }
  ~OtherProgram() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  // Its window, once the window manager has made it the active one.
  xcb_window_t awaitActive() const {
    xcb_window_t window = XCB_WINDOW_NONE;
    // Xt programs set no _NET_WM_PID; WM_CLASS begins with the instance name.
    const std::string instance = name_ + '\0';
    const bool found = waitFor([&] {
      window = x_.active();
      return window != XCB_WINDOW_NONE && x_.text(window, "WM_CLASS").rfind(instance, 0) == 0;
    });
    return found ? window : xcb_window_t{XCB_WINDOW_NONE};
  }

 private:
  static inline int started_ = 0;
  X& x_;
  std::string name_;
  pid_t pid_ = -1;
};

// One connection for the whole program, as a toolkit has: the X server hands
// a new connection the ids of one that closed, and the window manager may not
// yet have let go of a closed connection's windows when a new one is mapped
// under the same id.
X& display() {
  static X x;
  return x;
}

class WindowActivationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!withWindowManager()) GTEST_SKIP() << "needs a window manager (gui-desktop-session --window-manager)";
    ASSERT_TRUE(x.ok());
    // The window manager has let go of the windows of the tests before.
    ASSERT_TRUE(waitFor([&] {
      for (uint32_t client : x.words(x.root(), "_NET_CLIENT_LIST")) {
        if (x.words(client, "_NET_WM_PID") == std::vector<uint32_t>{static_cast<uint32_t>(getpid())}) return false;
      }
      return true;
    }));
  }
  // Waits until the window manager manages every window and the other program is in front.
  void inFrontOf(std::initializer_list<const TestWindow*> windows, const OtherProgram& other) {
    for (const TestWindow* w : windows) ASSERT_TRUE(waitFor([&] { return x.managed(w->id()); }));
    other_ = other.awaitActive();
    ASSERT_NE(other_, XCB_WINDOW_NONE) << "the other program's window did not come to the front";
  }
  bool becomesActive(const TestWindow& window) {
    return waitFor([&] { return x.active() == window.id(); });
  }
  // Minimised, and the window manager has moved the focus off it.
  void minimise(TestWindow& window) {
    window.minimise();
    ASSERT_TRUE(waitFor([&] { return x.hidden(window.id()) && x.active() != window.id(); }));
  }
  X& x = display();
  xcb_window_t other_ = XCB_WINDOW_NONE;
};

TEST_F(WindowActivationTest, BringsTheProcessWindowInFrontOfAnotherProgram) {
  TestWindow ours(x, {"ours"});
  ASSERT_TRUE(becomesActive(ours));
  OtherProgram other(x);
  inFrontOf({&ours}, other);

  EXPECT_EQ(activateProcessWindow(std::nullopt), WindowActivation::activated);
  EXPECT_TRUE(becomesActive(ours));
  const std::vector<uint32_t> stacking = x.words(x.root(), "_NET_CLIENT_LIST_STACKING");
  ASSERT_FALSE(stacking.empty());
  EXPECT_EQ(stacking.back(), ours.id()) << "raised as well as focused";
}

// Of this process's windows, the topmost one the user can see: neither a
// window of the same pid on another host, nor one of a type that is no main
// window; then the next one down when that is minimised, and a minimised one,
// restored, when all are.
TEST_F(WindowActivationTest, PicksTheTopmostVisibleMainWindowOfThisProcessOnThisHost) {
  TestWindow lower(x, {"lower"});
  TestWindow dialog(x, {"dialog", static_cast<uint32_t>(getpid()), hostName(), "_NET_WM_WINDOW_TYPE_DIALOG"});
  TestWindow toolbar(x, {"toolbar", static_cast<uint32_t>(getpid()), hostName(), "_NET_WM_WINDOW_TYPE_TOOLBAR"});
  TestWindow elsewhere(x, {"same pid, another host", static_cast<uint32_t>(getpid()), "another-host.invalid"});
  TestWindow otherPid(x, {"another pid", static_cast<uint32_t>(getpid()) + 1});
  OtherProgram other(x);
  inFrontOf({&lower, &dialog, &toolbar, &elsewhere, &otherPid}, other);

  EXPECT_EQ(activateProcessWindow(std::nullopt), WindowActivation::activated);
  EXPECT_TRUE(becomesActive(dialog));

  minimise(dialog);
  OtherProgram again(x);
  inFrontOf({}, again);
  EXPECT_EQ(activateProcessWindow(std::nullopt), WindowActivation::activated);
  EXPECT_TRUE(becomesActive(lower));

  minimise(lower);
  EXPECT_EQ(activateProcessWindow(std::nullopt), WindowActivation::activated);
  // The topmost minimised one: the last one the user had in front.
  EXPECT_TRUE(waitFor([&] {
    const xcb_window_t active = x.active();
    return (active == lower.id() || active == dialog.id()) && !x.hidden(active);
  })) << "one of them restored and in front";
}

TEST_F(WindowActivationTest, WithoutAWindowOfThisProcessNothingHappens) {
  TestWindow elsewhere(x, {"same pid, another host", static_cast<uint32_t>(getpid()), "another-host.invalid"});
  TestWindow otherPid(x, {"another pid", static_cast<uint32_t>(getpid()) + 1});
  OtherProgram other(x);
  inFrontOf({&elsewhere, &otherPid}, other);
  EXPECT_EQ(activateProcessWindow(std::nullopt), WindowActivation::noWindow);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(x.active(), other_);
}

// The token's time goes with the request, the window carries the token, and
// the startup sequence it names is ended on the root window.
TEST_F(WindowActivationTest, AnActivationTokenIsUsedAndItsStartupSequenceEnded) {
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  std::free(xcb_request_check(x.c(), xcb_change_window_attributes_checked(x.c(), x.root(), XCB_CW_EVENT_MASK, &events)));
  TestWindow ours(x, {"ours"});
  OtherProgram other(x);
  inFrontOf({&ours}, other);
  // The server's time now, as a click on a notification now would have it:
  // the time of a property change of the test's own.
  const xcb_atom_t probe = x.atom("WINDOW_ACTIVATION_TEST_PROBE");
  xcb_change_property(x.c(), XCB_PROP_MODE_APPEND, ours.id(), probe, XCB_ATOM_STRING, 8, 0, nullptr);
  xcb_flush(x.c());
  uint32_t now = 0;
  ASSERT_TRUE(waitFor([&] {
    while (xcb_generic_event_t* event = xcb_poll_for_event(x.c())) {
      std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
      const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && notify->atom == probe) now = notify->time;
    }
    return now != 0;
  }));
  const std::string token = "notifier-7-" + hostName() + "-click \"quoted\"_TIME" + std::to_string(now);

  EXPECT_EQ(activateProcessWindow(token), WindowActivation::activated);
  EXPECT_TRUE(becomesActive(ours));
  EXPECT_EQ(x.text(ours.id(), "_NET_STARTUP_ID"), token);

  const xcb_atom_t begin = x.atom("_NET_STARTUP_INFO_BEGIN");
  const xcb_atom_t more = x.atom("_NET_STARTUP_INFO");
  std::string message;
  ASSERT_TRUE(waitFor([&] {
    while (xcb_generic_event_t* event = xcb_poll_for_event(x.c())) {
      std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
      if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
      const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
      if (m->type == begin) message.clear();
      if (m->type == begin || m->type == more) message.append(reinterpret_cast<const char*>(m->data.data8), 20);
    }
    return message.find('\0') != std::string::npos;
  }));
  EXPECT_EQ(message.substr(0, message.find('\0')), "remove: ID=\"" + std::string("notifier-7-") + hostName() +
                                                       "-click \\\"quoted\\\"_TIME" + std::to_string(now) + "\"");
}

TEST_F(WindowActivationTest, ManyThreadsActivateAtOnce) {
  TestWindow ours(x, {"ours"});
  ASSERT_TRUE(becomesActive(ours));
  std::vector<std::thread> threads;
  std::vector<WindowActivation> results(16, WindowActivation::noDisplay);
  for (WindowActivation& result : results) {
    threads.emplace_back([&result] { result = activateProcessWindow(std::nullopt); });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(results, std::vector<WindowActivation>(16, WindowActivation::activated));
  EXPECT_TRUE(becomesActive(ours));
}

TEST(WindowActivationWithoutWindowManager, NothingHappens) {
  if (withWindowManager()) GTEST_SKIP() << "for a display without a window manager";
  X x;
  ASSERT_TRUE(x.ok());
  TestWindow ours(x, {"ours"});
  // A round trip: the window exists on the server before the call.
  std::free(xcb_get_input_focus_reply(x.c(), xcb_get_input_focus(x.c()), nullptr));
  EXPECT_EQ(activateProcessWindow(std::nullopt), WindowActivation::noWindowManager);
  EXPECT_EQ(activateProcessWindow("token_TIME1"), WindowActivation::noWindowManager);
  EXPECT_TRUE(x.text(ours.id(), "_NET_STARTUP_ID").empty()) << "the window is left alone";
}

TEST(WindowActivationWithoutDisplay, NothingHappens) {
  const std::string saved = std::getenv("DISPLAY") ?: "";
  for (const char* display : {"", ":none", ":987"}) {
    SCOPED_TRACE(display);
    setenv("DISPLAY", display, 1);
    EXPECT_EQ(activateProcessWindow(std::nullopt), WindowActivation::noDisplay);
  }
  unsetenv("DISPLAY");
  EXPECT_EQ(activateProcessWindow("token_TIME5"), WindowActivation::noDisplay);
  setenv("DISPLAY", saved.c_str(), 1);
}

TEST(ActivationTokenTime, IsTheTimeAtTheEndOfAStartupId) {
  struct Case {
    const char* token;
    std::optional<uint32_t> time;
  } cases[] = {
      {"dunst-12-vm-_TIME4242", 4242},
      {"launcher/app/1234-0-vm_TIME0", 0},
      {"x_TIME4294967295", 4294967295u},
      {"x_TIME4294967296", std::nullopt},  // beyond an X timestamp
      {"x_TIME99999999999", std::nullopt},
      {"_TIME12_TIME34", 34},
      {"x_TIME", std::nullopt},
      {"x_TIME12a", std::nullopt},
      {"x_TIME-12", std::nullopt},
      {"a Wayland token 7f3c", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(activationTokenTime(c.token), c.time);
  }
}

TEST(StartupRemoveMessage, QuotesAndEscapesTheId) {
  using namespace std::string_literals;
  EXPECT_EQ(startupRemoveMessage("plain_TIME5"), "remove: ID=\"plain_TIME5\"\0"s);
  EXPECT_EQ(startupRemoveMessage("with space \"q\" \\b"), "remove: ID=\"with space \\\"q\\\" \\\\b\"\0"s);
}

}  // namespace
}  // namespace layer::desktop
