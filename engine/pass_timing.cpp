#include "engine/pass_timing.h"

namespace velm {

PassListener* passListener = nullptr;

}  // namespace velm
