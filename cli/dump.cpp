// quarnel-cli dump (being written).
#include "command.h"

namespace quarnel::cli {

int ExecuteDump(const Args&, CommandIo& io) {
    return Fail(io, kExitFailure, "dump is not built yet");
}

} // namespace quarnel::cli
