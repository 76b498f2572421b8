/*
 * Starts a program with its output, and on request its input, connected to the test by pipes. The
 * constructor forks and sets up both sides; if a pipe or the fork fails it returns early and
 * started() stays false. A program that can't be executed still counts as started and ends with
 * exit code 127. The child is reaped in exited() or, failing that, in the destructor.
 */
#include "support/childProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const ChildOptions &options)
{
  if (argv.empty())
    return;
  int in[2] = {-1, -1}, out[2];
  if (::pipe(out) != 0)
    return;
  if (options.pipeInput && ::pipe(in) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return;
  }
  // Copies made before the fork: the child only execs.
  std::vector<std::string> args = argv;
  std::vector<char *> pointers;
  for (std::string &a : args)
    pointers.push_back(a.data());
  // execvp finds the end of the arguments by this null pointer.
  pointers.push_back(nullptr);

  mPid = ::fork();
  if (mPid == 0) {
    for (const auto &[name, value] : options.env)
      ::setenv(name.c_str(), value.c_str(), 1);
    const int input = options.pipeInput ? in[0] : ::open("/dev/null", O_RDONLY);
    ::dup2(input, 0);
    ::dup2(out[1], 1);
    if (options.mergeStderr)
      ::dup2(out[1], 2);
    ::close(out[0]);
    ::close(out[1]);
    // A child that kept its own copy of the input's write end would never see the end of its
    // input.
    if (options.pipeInput) {
      ::close(in[0]);
      ::close(in[1]);
    }
    ::execvp(pointers[0], pointers.data());
    ::_exit(127);
  }
  ::close(out[1]);
  if (mPid < 0) {
    ::close(out[0]);
    if (options.pipeInput) {
      ::close(in[0]);
      ::close(in[1]);
    }
    return;
  }
  // The parent's copy of the write end is closed by now, so a read can report the end once no
  // other process holds the pipe open.
  mOut = out[0];
  ::fcntl(mOut, F_SETFL, ::fcntl(mOut, F_GETFL) | O_NONBLOCK);
  if (options.pipeInput) {
    ::close(in[0]);
    mIn = in[1];
    // A child that stops reading must not end the test.
    std::signal(SIGPIPE, SIG_IGN);
  }
}

ChildProcess::~ChildProcess()
{
  // SIGKILL can't be caught or ignored, so the blocking wait that follows comes to an end.
  if (mPid > 0 && !exited()) {
    ::kill(mPid, SIGKILL);
    ::waitpid(mPid, nullptr, 0);
  }
  closeInput();
  if (mOut >= 0)
    ::close(mOut);
}

void ChildProcess::write(const std::string &bytes)
{
  if (mIn >= 0 && ::write(mIn, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
    closeInput();
}

void ChildProcess::closeInput()
{
  if (mIn >= 0)
    ::close(mIn);
  // Marks the input as closed, so a second call, such as the destructor's after a failed write,
  // does nothing.
  mIn = -1;
}

bool ChildProcess::readAvailable(std::string &into)
{
  if (mOut < 0)
    return false;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(mOut, buffer, sizeof(buffer));
    if (n > 0) {
      into.append(buffer, size_t(n));
      continue;
    }
    return n < 0; // 0: the end; -1: nothing more just now
  }
}

bool ChildProcess::exited()
{
  int status = 0;
  // waitpid returns 0 while the child runs, and a child can be reaped only once, hence the check
  // of mExited.
  if (mPid > 0 && !mExited && ::waitpid(mPid, &status, WNOHANG) == mPid) {
    mExited = true;
    mExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return mExited;
}

void ChildProcess::kill(int signal)
{
  // Once reaped, the process id may be given to another process, so no signal is sent then.
  if (mPid > 0 && !mExited)
    ::kill(mPid, signal);
}
