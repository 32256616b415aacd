// Optional timing of a frame's passes, for benchmarks: while a listener is
// installed, every renderable's render, the caption overlay and each picture
// quad onto the current target report where they begin and end. Production
// runs install none, and then a pass costs one pointer test.
#pragma once

namespace velm {

class PassListener {
 public:
  virtual ~PassListener() = default;
  // `name` is a static string; passes nest (a caption holds its own scene and post passes).
  virtual void beginPass(const char* name) = 0;
  virtual void endPass(const char* name) = 0;
};

// The installed listener, or null.
extern PassListener* passListener;

class ScopedPass {
 public:
  explicit ScopedPass(const char* name) : name_(name) {
    if (passListener) passListener->beginPass(name_);
  }
  ~ScopedPass() {
    if (passListener) passListener->endPass(name_);
  }
  ScopedPass(const ScopedPass&) = delete;
  ScopedPass& operator=(const ScopedPass&) = delete;

 private:
  const char* name_;
};

}  // namespace velm
