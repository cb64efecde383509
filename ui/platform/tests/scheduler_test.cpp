#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/scheduler.hpp"

namespace quorvel::ui::platform {
namespace {

TEST(Scheduler, EarliestRequestWins) {
  double now = 0;
  Scheduler s([&] { return now; });
  EXPECT_FALSE(s.wait_timeout_ms().has_value());  // nothing due: no timeout
  s.request_repaint_after(500);
  s.request_repaint_after(200);
  s.request_repaint_after(300);
  EXPECT_DOUBLE_EQ(*s.wait_timeout_ms(), 200);
  now = 150;
  EXPECT_DOUBLE_EQ(*s.wait_timeout_ms(), 50);
  EXPECT_FALSE(s.due());
  now = 200;
  EXPECT_TRUE(s.due());
  s.frame_started();
  EXPECT_FALSE(s.wait_timeout_ms().has_value());
  s.request_repaint();
  EXPECT_TRUE(s.due());
  s.request_repaint_after(-5);  // a bad delay counts as now
  s.frame_started();
  s.wake();
  EXPECT_TRUE(s.due());
}

// A thread that outlives the window keeps the scheduler's wake handle: it wakes the scheduler while
// there is one and does nothing after, however the two end up ordered.
TEST(Scheduler, WakeHandleOutlivesItsScheduler) {
  std::shared_ptr<WakeHandle> handle;
  int wakes = 0;
  {
    Scheduler s([] { return 0.0; });
    s.set_waker([&] { ++wakes; });
    handle = s.wake_handle();
    EXPECT_EQ(s.wake_handle(), handle);
    handle->wake();
    EXPECT_TRUE(s.due());
    EXPECT_EQ(wakes, 1);
  }
  handle->wake();  // the scheduler is gone
  EXPECT_EQ(wakes, 1);

  for (int round = 0; round < 20; ++round) {
    auto s = std::make_unique<Scheduler>([] { return 0.0; });
    std::shared_ptr<WakeHandle> h = s->wake_handle();
    std::thread t([h] {
      for (int i = 0; i < 200; ++i) h->wake();
    });
    s.reset();
    t.join();
  }
}

double steady_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The driver's wait on SDL's event queue (no window needed).
TEST(EventLoop, WaitsUntilTheRepaintOrAWake) {
  EventLoop loop;
  ASSERT_TRUE(loop.ok());
  Scheduler s(steady_ms);
  loop.attach(s);

  // Other SDL events (none are expected here) would end a wait early; the driver would just run a
  // frame and wait again, as this does.
  auto wait_past_events = [&] {
    WakeReason r = WakeReason::Event;
    for (int i = 0; i < 10 && r == WakeReason::Event; ++i) r = loop.wait(s);
    return r;
  };
  s.request_repaint_after(200);
  const double t0 = steady_ms();
  EXPECT_EQ(wait_past_events(), WakeReason::Due);
  const double waited = steady_ms() - t0;
  ASSERT_TRUE(loop.last_timeout_ms().has_value());
  EXPECT_LE(*loop.last_timeout_ms(), 200);
  EXPECT_GE(waited, 150);
  s.frame_started();

  // Nothing due: the wait has no timeout and ends when another thread wakes it.
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s.wake();
  });
  EXPECT_EQ(wait_past_events(), WakeReason::Woken);
  EXPECT_FALSE(loop.last_timeout_ms().has_value());
  t.join();
  s.set_waker({});
}

}  // namespace
}  // namespace quorvel::ui::platform
