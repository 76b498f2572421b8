// A program the test starts in a child process: its standard output (and
// error, unless kept apart) on one non-blocking pipe, its input a pipe or
// /dev/null. The child is killed and reaped when the object goes.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ChildOptions {
  bool pipeInput = false;  // else the child reads /dev/null
  bool mergeStderr = true; // else stderr stays the test's own
  // Set in the child before it starts.
  std::vector<std::pair<std::string, std::string>> env;
};

class ChildProcess {
public:
  // argv[0] is looked up on PATH when it holds no '/'.
  explicit ChildProcess(const std::vector<std::string> &argv, const ChildOptions &options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  bool started() const { return mPid > 0 && mOut >= 0; }
  int pid() const { return mPid; }
  int outputFd() const { return mOut; }
  // Writes to the child's input; a failed write closes it.
  void write(const std::string &bytes);
  void closeInput();
  // Appends what the child printed so far; false once the pipe is at its end.
  bool readAvailable(std::string &into);
  // True once the child has ended (noted without waiting).
  bool exited();
  // The exit status, -1 while running or when killed by a signal.
  int exitCode() const { return mExitCode; }
  // Safe from any thread.
  void kill(int signal);

private:
  int mPid = -1;
  int mIn = -1;
  int mOut = -1;
  bool mExited = false;
  int mExitCode = -1;
};
