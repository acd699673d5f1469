/*
 * Checks that Stop ends and reaps a child both when it exits on SIGTERM and when it ignores
 * SIGTERM.
 */
#include "testing/base/child_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Waits for the child's "ready" line: it has set up its signal handling.
bool Ready(int fd) {
  std::string line;
  char c;
  // Reads one byte at a time, waiting up to ten seconds for each, until the text read is exactly
  // "ready\n".
  while (line != "ready\n") {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0 || read(fd, &c, 1) != 1) return false;
    line.push_back(c);
  }
  return true;
}

TEST(ChildProcess, StopEndsEvenAProcessThatIgnoresTheRequest) {
  const struct {
    const char* name;
    const char* script;
    int grace_ms;
    int exit_code;
  } cases[] = {
      {"ends when asked", "trap 'exit 3' TERM; echo ready; while :; do sleep 0.05; done",
       testing_child::kStopGraceMs, 3},
      {"ignores the request", "trap '' TERM; echo ready; exec sleep 600", 100, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = -1;
    int pid = testing_child::Start({"/bin/sh", "-c", c.script}, &fd);
    ASSERT_GT(pid, 0);
    // Waiting for ready keeps SIGTERM from arriving before the trap is set, which would end the
    // shell by the signal and make Stop return -1.
    ASSERT_TRUE(Ready(fd));
    EXPECT_EQ(testing_child::Stop(pid, c.grace_ms), c.exit_code);
    // Reaped: nothing is left of it.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    close(fd);
  }
}

}  // namespace
