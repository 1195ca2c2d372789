// Waiting on a condition instead of a fixed sleep: a test goes on as soon as what it waits for
// is so, and a slow machine only makes it slower, never wrong.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

// Polls condition until it holds or the deadline passes; true when it held.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::yield();
  }
  return true;
}

// The state letter of a thread (a task of a process) as the kernel reports it; '?' when gone.
inline char TaskState(pid_t process, pid_t task) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/task/" + std::to_string(task) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold blanks; the state follows the last ')'.
  auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// The task is asleep in the kernel: blocked in a poll, a read or a write.
inline bool TaskIsBlocked(pid_t process, pid_t task) { return TaskState(process, task) == 'S'; }
inline bool ThreadIsBlocked(pid_t task) { return TaskIsBlocked(::getpid(), task); }
