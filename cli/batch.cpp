// quarnel-cli batch (being written).
#include "command.h"

namespace quarnel::cli {

int ExecuteBatch(const Args&, CommandIo& io) {
    return Fail(io, kExitFailure, "batch is not built yet");
}

} // namespace quarnel::cli
