// quarnel-cli build (being written).
#include "command.h"

namespace quarnel::cli {

int ExecuteBuild(const Args&, CommandIo& io) {
    return Fail(io, kExitFailure, "build is not built yet");
}

} // namespace quarnel::cli
