#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>

namespace vextral::test {

// Runs body in a child process, whose state (descriptor table, user,
// signal actions) the test may change freely, and returns the text it
// reports: by convention empty when all went as expected. The child ends
// without unwinding into the test framework; one that hangs ends with an
// alarm. A child that does not end normally adds why to its report, so the
// report is never what a test expects.
inline std::string inChild(const std::function<std::string()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    return "no child";
  }
  if (child == 0) {
    ::close(channel[0]);
    ::alarm(60);
    std::string report;
    try {
      report = body();
    } catch (const std::exception& e) {
      report = std::string("exception: ") + e.what();
    }
    const ssize_t written = ::write(channel[1], report.data(), report.size());
    ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  ::close(channel[1]);
  std::string report;
  char buffer[256];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return report + " (the child ended abnormally, status " + std::to_string(status) + ")";
  }
  return report;
}

}  // namespace vextral::test
