// quarnel-cli filter (being written).
#include "command.h"

namespace quarnel::cli {

int ExecuteFilter(const Args&, CommandIo& io) {
    return Fail(io, kExitFailure, "filter is not built yet");
}

} // namespace quarnel::cli
