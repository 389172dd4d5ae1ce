// quarnel-cli verify (being written).
#include "command.h"

namespace quarnel::cli {

int ExecuteVerify(const Args&, CommandIo& io) {
    return Fail(io, kExitFailure, "verify is not built yet");
}

} // namespace quarnel::cli
