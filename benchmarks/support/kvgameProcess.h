// kvgame run by a benchmark: the program on SDL's offscreen driver with its
// console on pipes (lines one by one), a scratch data folder of its own, and
// the seconds between two clock readings.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace kvbench {

using Clock = std::chrono::steady_clock;

// kvgame with its console on pipes; console lines come one by one.
class Game {
public:
  explicit Game(const std::vector<std::string> &args)
  {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
      std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // KVBENCH_GAME: another build of the program in the same folder (an
    // older one, to compare side by side).
    const char *other = std::getenv("KVBENCH_GAME");
    std::string exe = other && *other ? std::string(other) : std::string(KV_GAME_EXE);
    std::vector<char *> argv{exe.data()};
    std::vector<std::string> words = args;
    for (auto &w : words)
      argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string dir = std::filesystem::path(exe).parent_path();
    std::string cwd = std::filesystem::current_path();
    if (chdir(dir.c_str()) != 0)
      std::abort();
    if (posix_spawn(&mPid, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      std::abort();
    if (chdir(cwd.c_str()) != 0)
      std::abort();
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    mIn = in[1];
    mOut = out[0];
  }

  ~Game()
  {
    close(mIn);
    kill(mPid, SIGTERM);
    int status;
    waitpid(mPid, &status, 0);
    close(mOut);
  }

  // Waits (30 s, or the seconds given, at most) for a console line that
  // begins with the prefix; returns it, or an empty text.
  std::string waitFor(const std::string &prefix, int limitSeconds = 30)
  {
    auto end = Clock::now() + std::chrono::seconds(limitSeconds);
    while (Clock::now() < end) {
      size_t cut;
      while ((cut = mBuffer.find_first_of("\r\n")) != std::string::npos) {
        std::string line = mBuffer.substr(0, cut);
        mBuffer.erase(0, cut + 1);
        if (line.compare(0, prefix.size(), prefix) == 0)
          return line;
      }
      pollfd p{mOut, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char chunk[4096];
        ssize_t n = read(mOut, chunk, sizeof(chunk));
        if (n <= 0)
          return {};
        mBuffer.append(chunk, size_t(n));
      }
    }
    return {};
  }

  void type(const std::string &line)
  {
    std::string text = line + "\n";
    if (write(mIn, text.data(), text.size()) != ssize_t(text.size()))
      std::abort();
  }

  // The most memory the program has held so far (VmHWM), in kB.
  long peakKilobytes() const
  {
    FILE *status = std::fopen(("/proc/" + std::to_string(mPid) + "/status").c_str(), "r");
    long kb = 0;
    char line[256];
    while (status && std::fgets(line, sizeof(line), status))
      if (std::sscanf(line, "VmHWM: %ld", &kb) == 1)
        break;
    if (status)
      std::fclose(status);
    return kb;
  }

  // The processor time the program has used so far, all its threads, in s;
  // mainThread: the program's main thread alone (the drawing thread, less
  // at the mercy of the rasteriser's threads).
  double cpuSeconds(bool mainThread = false) const
  {
    const std::string pid = std::to_string(mPid);
    FILE *stat = std::fopen(("/proc/" + pid + (mainThread ? "/task/" + pid : std::string()) + "/stat").c_str(), "r");
    unsigned long user = 0, system = 0;
    // The command name may hold blanks: the fields are counted after its ')'.
    char line[1024] = {};
    if (stat && std::fgets(line, sizeof(line), stat))
      if (const char *end = std::strrchr(line, ')'))
        std::sscanf(end + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system);
    if (stat)
      std::fclose(stat);
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
  }

private:
  pid_t mPid = 0;
  int mIn = -1, mOut = -1;
  std::string mBuffer;
};

inline double seconds(Clock::time_point from, Clock::time_point to)
{
  return std::chrono::duration<double>(to - from).count();
}

// The median of the runs' figures (0 for none).
inline double median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

inline void prepareEnvironment()
{
  static std::string dir = std::filesystem::temp_directory_path() / ("kvgame-bench-" + std::to_string(getpid()));
  static bool made = false;
  if (!made) {
    made = true;
    std::filesystem::create_directories(dir + "/runtime");
    std::atexit([] { std::filesystem::remove_all(dir); });
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("XDG_RUNTIME_DIR", (dir + "/runtime").c_str(), 1);
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
}


} // namespace kvbench
