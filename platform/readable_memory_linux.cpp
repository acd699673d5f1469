#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/readable_memory.h"

size_t PlatReadableBytes(const void* address, size_t wanted) {
  if (address == nullptr || wanted == 0) return 0;
  // The kernel reads for a write into a pipe and answers EFAULT where the
  // memory cannot be read, instead of a fault in this process. Access is
  // granted by page, so one byte of each page tells. The call goes to the
  // kernel directly: a library's own write may check the range itself.
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) return 0;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<uintptr_t>(address);
  size_t readable = 0;
  while (readable < wanted) {
    const uintptr_t at = start + readable;
    if (at < start) break;  // past the end of the address space
    if (syscall(SYS_write, pipe_fds[1], at, 1) != 1) break;
    char sink;
    if (read(pipe_fds[0], &sink, 1) != 1) break;
    readable += std::min<size_t>(page - at % page, wanted - readable);
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  return readable;
}
