// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The usage lines and the --help texts, made from the commands' declarations.
#pragma once

#include "command.h"

#include <string>

namespace quarnel::cli {

std::string UsageLine(const Command& command); // after "quarnel-cli NAME "
std::string CommandHelp(const Command& command, const CommandIo& io);
std::string ProgramHelp(const CommandIo& io);

// An option as the help lists it: "-j, --jobs N", "--db FILE".
std::string OptionText(const OptionDecl& option);

} // namespace quarnel::cli
