/*
 * Checks a one-shot reply channel from both ends: one reply crosses threads, and either end may be
 * destroyed before anything is sent.
 */
#include "plenk-libs/ui/reply_channel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace quorvel::plenk {
namespace {

TEST(ReplyChannel, OneReplyThenGone) {
  auto [sender, receiver] = make_reply_channel<std::string>();
  std::optional<std::string> reply;
  EXPECT_EQ(receiver.try_receive(reply), ReplyState::Pending);
  std::thread worker([s = std::move(sender)]() mutable { EXPECT_TRUE(s.send("request id is q-1")); });
  EXPECT_EQ(receiver.wait_for(std::chrono::seconds(10), reply), ReplyState::Ready);
  worker.join();
  EXPECT_EQ(reply, "request id is q-1");
  // Emptied first, so the last check proves that a Gone result puts nothing in `reply`.
  reply.reset();
  EXPECT_EQ(receiver.try_receive(reply), ReplyState::Gone);
  EXPECT_FALSE(reply);
}

TEST(ReplyChannel, SenderReleasedWithoutReply) {
  auto [sender, receiver] = make_reply_channel<int>();
  { auto gone = std::move(sender); }
  std::optional<int> reply;
  // The moved-to sender died with the inner block, so the answer is Gone, not Pending.
  EXPECT_EQ(receiver.try_receive(reply), ReplyState::Gone);
  EXPECT_EQ(receiver.wait_for(std::chrono::seconds(10), reply), ReplyState::Gone);
}

TEST(ReplyChannel, ReplyToNobodyIsDropped) {
  auto [sender, receiver] = make_reply_channel<int>();
  { auto gone = std::move(receiver); }
  // With the receiver destroyed, `send` returns false.
  EXPECT_FALSE(sender.send(1));
}

}  // namespace
}  // namespace quorvel::plenk
