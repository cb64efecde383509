/*
 * Runs a scripted server as a child process for the lifetime of one object. The constructor hands
 * over the script and a record path, then waits until the child prints its port. The destructor
 * ends the child and removes the record, so requests must be read before that.
 */
#pragma once
// Starts tests/support/local_server.py with the script of its answers and stops it (by its own PID)
// when the test ends; the requests it received are read back from its record file.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// POSIX leaves this declaration to the program.
extern char** environ;

namespace quorvel::local_ai::test_support {

class ScriptedServer {
 public:
  explicit ScriptedServer(const nlohmann::json& script) {
    // With the process id, the counter keeps record names apart between programs and between
    // servers in one test.
    static int serial = 0;
    record_ = std::filesystem::temp_directory_path() /
              ("local_ai_record_" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + ".jsonl");
    std::filesystem::remove(record_);
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string script_text = script.dump();
    const std::string record_text = record_.string();
    std::vector<std::string> args = {"python3", QUORVEL_LOCAL_SERVER, "--script", script_text, "--record", record_text};
    // These pointers aim into args, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    FILE* in = ::fdopen(out[0], "r");
    char line[64] = {};
    // The parent's write end is closed by now, so a child that exits without printing gives end of
    // file, not an endless wait.
    if (in && std::fgets(line, sizeof line, in)) {
      unsigned value = 0;
      if (std::sscanf(line, "PORT %u", &value) == 1) port_ = static_cast<std::uint16_t>(value);
    }
    if (in) std::fclose(in);
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;
  ~ScriptedServer() {
    // With a pid of -1, kill would signal every process it is allowed to reach.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    std::filesystem::remove(record_);
  }

  std::uint16_t port() const { return port_; }

  // The recorded lines, in the order they came.
  std::vector<nlohmann::json> records() const {
    std::vector<nlohmann::json> out;
    // Opened anew on each call, so a test can poll for requests.
    std::ifstream in(record_);
    std::string line;
    while (std::getline(in, line))
      if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
  }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  std::filesystem::path record_;
};

}  // namespace quorvel::local_ai::test_support
