// A program that delivers notifications through the default centre from many
// threads at once and ends right after, the way a small tool would:
//   deliver_burst PREFIX THREADS COUNT return|exit
// One delivery first, then THREADS threads deliver COUNT between them ("PREFIX
// burst 0" to "PREFIX burst COUNT-1"); then main returns, or std::exit is
// called from a thread of its own while main waits.
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/unicode/utf.h"
#include "platform/desktop/user_notifications/user_notification_center.h"

namespace {

void deliver(const std::string& title) {
  std::shared_ptr<layer::desktop::UserNotification> note = layer::desktop::UserNotification::create();
  note->setTitle(layer::unicode::utf8ToUtf16(title));
  note->setInformativeText(u"a < b & c");
  layer::desktop::UserNotificationCenter::defaultUserNotificationCenter().deliverNotification(std::move(note));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::string prefix = argv[1];
  const int threads = std::atoi(argv[2]);
  const int count = std::atoi(argv[3]);
  const std::string ending = argv[4];
  deliver(prefix + " first");
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = t; i < count; i += threads) deliver(prefix + " burst " + std::to_string(i));
    });
  }
  for (std::thread& worker : workers) worker.join();
  if (ending == "exit") {
    std::thread([] { std::exit(0); }).join();
  }
  return 0;
}
