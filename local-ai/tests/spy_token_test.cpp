// An allocator spy: every block freed in this program is searched for the token before it goes.
// A request, a refused start, a session turned off and a cancelled job must all leave no freed
// buffer holding it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include <nlohmann/json.hpp>

#include "local-ai/panel.hpp"
#include "local-ai/tests/support/local_server.hpp"

namespace {

// Built from pieces at run time, so the whole token is in no string constant.
char spy_token[40];
std::size_t spy_token_size = 0;
std::atomic<bool> spy_armed{false};
std::atomic<int> spy_found{0};

struct SpyHeader {
  std::size_t size;
  std::size_t pad;
};

void spy_check(void* user) {
  auto* header = static_cast<SpyHeader*>(user) - 1;
  if (spy_armed.load(std::memory_order_relaxed) && spy_token_size > 0 && header->size >= spy_token_size &&
      memmem(user, header->size, spy_token, spy_token_size) != nullptr)
    spy_found.fetch_add(1);
  std::free(header);
}

}  // namespace

void* operator new(std::size_t size) {
  auto* header = static_cast<SpyHeader*>(std::malloc(size + sizeof(SpyHeader)));
  if (!header) throw std::bad_alloc();
  header->size = size;
  return header + 1;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  auto* header = static_cast<SpyHeader*>(std::malloc(size + sizeof(SpyHeader)));
  if (!header) return nullptr;
  header->size = size;
  return header + 1;
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept {
  if (p) spy_check(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }

namespace quorvel::local_ai {
namespace {

using nlohmann::json;
using test_support::ScriptedServer;
using namespace std::chrono_literals;

class TokenSpy : public ::testing::Test {
 protected:
  void SetUp() override {
    // Longer than the inline buffer of a string, so it goes to the heap.
    const char* parts[] = {"spy-", "7f3a9c", "-bearer-", "token-", "Q8"};
    spy_token_size = 0;
    for (const char* part : parts) {
      std::memcpy(spy_token + spy_token_size, part, std::strlen(part));
      spy_token_size += std::strlen(part);
    }
    spy_found = 0;
    spy_armed = true;
  }
  void TearDown() override { spy_armed = false; }
  std::string_view token() const { return {spy_token, spy_token_size}; }
};

TEST_F(TokenSpy, RequestsLeaveNoFreedCopy) {
  ScriptedServer server(json::object({{"body", json{{"data", json::array({json{{"id", "m"}}})}}.dump()}}));
  {
    LocalModelSettings s;
    s.port = server.port();
    s.api_token.assign(token());
    auto ids = list_models(s);
    ASSERT_TRUE(ids.ok()) << ids.error();
    PromptPreview preview;
    preview.preview = "{}";
    s.model = "m";
    auto answer = ask_model(s, preview);  // the reply is no chat answer: only the request matters
    EXPECT_FALSE(answer.ok());
  }
  EXPECT_EQ(spy_found.load(), 0);
}

TEST_F(TokenSpy, PanelJobsAndSessionOffLeaveNoFreedCopy) {
  ScriptedServer server(json::object({{"stall", "head"}}));
  auto hub = std::make_shared<WakeHub>();
  {
    LocalAiPanel p = new_local_ai_panel(hub);
    p.context_key = "1:1";
    session_toggled(p, true);
    p.on_device_confirmed = true;
    port_changed(p, server.port());
    token_changed(p, token());
    // A listing that is cancelled while the server stalls.
    list_models_clicked(p);
    ASSERT_TRUE(p.worker);
    // The server's record holds the request as sent: reading it back is no leak of ours.
    for (int i = 0; i < 400; ++i) {
      spy_armed = false;
      const bool arrived = !server.records().empty();
      spy_armed = true;
      if (arrived) break;
      std::this_thread::sleep_for(5ms);
    }
    cancel_clicked(p);
    // A start refused because a job runs.
    start_local_ai_worker(p, [](const std::atomic<bool>& c) -> core::Result<ExtractedContent, std::string> {
      while (!c) std::this_thread::sleep_for(1ms);
      return ExtractedContent{};
    });
    EXPECT_EQ(start_model_listing(p.worker, hub, settings_snapshot(p)), StartOutcome::Busy);
    reset_request(p);
    // A start whose thread cannot be made.
    fail_next_spawn_for_testing();
    list_models_clicked(p);
    EXPECT_EQ(p.error_text, std::string(SPAWN_ERROR));
    session_toggled(p, false);
    EXPECT_TRUE(p.api_token.empty());
  }
  hub->shut_down(2s);
  EXPECT_EQ(hub->live_jobs(), 0);
  EXPECT_EQ(spy_found.load(), 0);
}

TEST_F(TokenSpy, TheSpySeesAnUnwipedCopy) {
  // The check itself works: a plain string holding the token is caught when it is freed.
  { std::string leak(token()); }
  EXPECT_EQ(spy_found.load(), 1);
  spy_found = 0;
}

}  // namespace
}  // namespace quorvel::local_ai
