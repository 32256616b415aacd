/*
 * Builds ffmpeg's command line and runs ffmpeg as a child process whose standard input is the read
 * end of a pipe. open must come first: it ignores SIGPIPE in this process, spawns the program, and
 * keeps the pipe's write end and the child's pid. write pushes bytes until all are in or a write
 * fails. close ends the input so ffmpeg can finish, then waits and turns its exit status into a
 * number and a reason; the destructor does the same for a pipe still open.
 */
#include "capture/video_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace velm::capture {

std::vector<std::string> ffmpegArguments(const Options& o, const std::string& musicPath, double musicStartSeconds) {
  // Options before "-i" apply to that input, so the raw-frame format, size and rate must precede
  // "-i -", which reads the frames from standard input; "-y" overwrites an existing output.
  std::vector<std::string> a = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt",
                                "rgba", "-s", std::to_string(o.width) + "x" + std::to_string(o.height),
                                "-framerate", std::to_string(o.fps), "-i", "-"};
  if (!musicPath.empty()) {
    // Placed before the music's "-i", "-ss" seeks that input, so video frame 0 lines up with the
    // music; a start at 170 s gives "-ss 170.000".
    if (musicStartSeconds > 0) {
      char seek[32];
      std::snprintf(seek, sizeof seek, "%.3f", musicStartSeconds);
      a.insert(a.end(), {"-ss", seek});
    }
    // "file:" keeps a name with a colon or a leading dash from being read as a protocol or an option.
    a.insert(a.end(), {"-i", "file:" + musicPath, "-map", "0:v", "-map", "1:a", "-c:a", "aac", "-b:a", "192k",
                       "-shortest"});
  }
  a.insert(a.end(), {"-c:v", "libx264", "-preset", "superfast", "-crf", "18", "-pix_fmt", "yuv420p", "-movflags",
                     "+faststart", "file:" + o.videoPath});
  return a;
}

VideoPipe::~VideoPipe() {
  std::string ignored;
  if (child_ > 0) close(&ignored);
}

bool VideoPipe::open(const std::vector<std::string>& arguments, std::string* error) {
  // Writing to a pipe whose reader has gone must fail with EPIPE, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  // O_CLOEXEC keeps both ends out of ffmpeg after exec; the dup2 copy on its standard input does
  // not carry the flag, so only this process holds the write end and closing it ends ffmpeg's
  // input.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  // The child starts with default signal handling, SIGPIPE included.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(fds[0]);
  if (spawned != 0) {
    ::close(fds[1]);
    *error = std::strerror(spawned);
    return false;
  }
  fd_ = fds[1];
  child_ = child;
  return true;
}

bool VideoPipe::write(const void* bytes, size_t size) {
  const auto* p = static_cast<const char*>(bytes);
  // A pipe never opened or already closed (fd_ below 0) reports false; short writes advance p and
  // retry with the rest.
  while (fd_ >= 0 && size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes written also counts as failure, so the loop cannot spin.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return fd_ >= 0;
}

int VideoPipe::close(std::string* why) {
  // The write end is closed before waiting: ffmpeg only finishes at end of input, so waiting first
  // would block for good.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (child_ <= 0) {
    *why = "was not running";
    return 1;
  }
  int status = 0;
  // A wait interrupted by a signal is retried.
  while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return 0;
    // posix_spawnp reports a missing program as exit status 127 of the child.
    *why = WEXITSTATUS(status) == 127 ? "could not be run (install the Debian package ffmpeg)"
                                      : "exited with status " + std::to_string(WEXITSTATUS(status));
    return WEXITSTATUS(status);
  }
  *why = WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status)) : "ended abnormally";
  return 1;
}

}  // namespace velm::capture
