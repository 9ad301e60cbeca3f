/*
 * Starts the program as a child process and gathers what it prints until both its output streams
 * are closed, then collects its exit code. Run builds the argument and environment arrays,
 * connects stdout and stderr to two pipes and reads them side by side. It shares no changing state
 * between calls, so several threads may call it at once.
 */
#include "tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

extern char** environ;

namespace tooltest {

std::vector<std::string> RunResult::Lines() const {
  std::vector<std::string> lines;
  std::istringstream in(out);
  // A line end at the very end of the output adds no empty line, and empty output gives no lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ProgramPath() { return std::string(ONDAVI_BINARY_DIR) + "/tools/ondavi"; }

std::string Fixture(const std::string& name) {
  return std::string(ONDAVI_SOURCE_DIR) + "/tests/tools/fixtures/" + name;
}

RunResult Run(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  RunResult result;
  int outPipe[2], errPipe[2];
  // Close-on-exec, so that programs started at the same time from other threads do not hold
  // these pipes open (the child gets its ends through the dup2 actions below).
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);

  std::vector<std::string> argStore = {ProgramPath()};
  argStore.insert(argStore.end(), args.begin(), args.end());
  // The pointers lead into argStore, which must not change until the program is started.
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The caller's variables replace those of the same name.
  std::vector<std::string> envStore(env.begin(), env.end());
  for (char** e = environ; *e; ++e) {
    std::string var(*e);
    std::string name = var.substr(0, var.find('='));
    bool replaced = false;
    for (const auto& given : env) replaced = replaced || given.substr(0, given.find('=')) == name;
    if (!replaced) envStore.push_back(var);
  }
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write ends, or the pipes would never report their end and the loop
  // below would wait forever.
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    // posix_spawn returns the error number itself; code stays -1.
    result.err = std::string("spawn failed: ") + std::strerror(spawned);
    return result;
  }
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  // Both pipes are read in turn, because a child that fills one nobody reads would block.
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so the closed pipe is no longer watched.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives 128 plus its number, e.g. 139 for signal 11.
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace tooltest
