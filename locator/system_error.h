// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The reason a file operation failed, as the tools' messages name it after the file:
// "no such file", "is a directory", "permission denied", and for anything else the C
// library's own sentence, in lower case like the rest of a message.
#pragma once

#include <string>

namespace quarnel {

// The text for an errno value; "unknown error" for 0.
std::string SystemErrorText(int error);

} // namespace quarnel
