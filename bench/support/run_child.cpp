/*
 * Forks, executes and waits for one child, timing it on the steady clock from before the fork
 * until wait4 returns.
 */
#include "support/run_child.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tt::bench {

Sample RunChild(const std::vector<std::string>& argv, bool syncAfter) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(args[0], args.data());
    // Reached only when execvp fails; the parent takes 127 as a failed run and exits.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    std::exit(1);
  }
  // Runs after `end` is taken, so the sample leaves the flush out.
  if (syncAfter) ::sync();
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

}  // namespace tt::bench
