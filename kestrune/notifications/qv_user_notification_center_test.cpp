/*
 * Checks that concurrent requests get one delegate and that it declines to present whatever it is
 * asked about.
 */
#include "kestrune/notifications/qv_user_notification_center.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

TEST(QVUserNotificationCenter, ThreadsThatAskAtOnceShareOneInstance) {
  // Sized before the threads start, so no element moves and each thread writes only its own slot
  // without a lock.
  std::vector<QVUserNotificationCenter*> seen(16);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = QVUserNotificationCenter::instance(); });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(std::set<QVUserNotificationCenter*>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(QVUserNotificationCenter::instance(), seen[0]);
}

TEST(QVUserNotificationCenter, NeverForcesANotificationOntoTheScreen) {
  layer::desktop::UserNotificationCenter center(std::string("unix:path=/nonexistent/bus"));
  auto plain = std::make_shared<layer::desktop::UserNotification>();
  auto full = std::make_shared<layer::desktop::UserNotification>();
  full->setTitle(u"t");
  full->setInformativeText(u"i");
  full->setSoundName(u"s");
  // The null pointer is a case too: the answer does not depend on the notification, so it is not
  // dereferenced.
  for (const auto& n : {plain, full, std::shared_ptr<layer::desktop::UserNotification>()}) {
    EXPECT_FALSE(QVUserNotificationCenter::instance()->shouldPresentNotification(center, n));
  }
}

}  // namespace
