// The pipe that carries velm-capture's raw frames into ffmpeg, which encodes
// H.264 and muxes the music. ffmpeg is started without a shell, so no file
// name is ever parsed as a command; an ffmpeg that exits early shows up as a
// failed write, not as a SIGPIPE that kills the capture.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "capture/capture_options.h"

namespace velm::capture {

// ffmpeg's arguments (argv[0] included) for raw RGBA frames of the options'
// size and rate on standard input, written to `o.videoPath`. With `musicPath`
// not empty the music is muxed in, cut to start at `musicStartSeconds`.
std::vector<std::string> ffmpegArguments(const Options& o, const std::string& musicPath, double musicStartSeconds);

class VideoPipe {
 public:
  VideoPipe() = default;
  ~VideoPipe();
  VideoPipe(const VideoPipe&) = delete;
  VideoPipe& operator=(const VideoPipe&) = delete;

  // Starts the program (looked up on PATH) with its standard input on the
  // pipe; false with the reason in *error when it cannot be started.
  bool open(const std::vector<std::string>& arguments, std::string* error);
  // False once the program no longer takes bytes (it exited, or never ran).
  bool write(const void* bytes, size_t size);
  // Closes the pipe and waits: 0 when the program exited with status 0;
  // otherwise what it did, in *why ("exited with status 1", "killed by signal 9").
  int close(std::string* why);

 private:
  int fd_ = -1;
  pid_t child_ = -1;
};

}  // namespace velm::capture
