// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The reason texts of failed file operations.
#include "system_error.h"

#include <cerrno>
#include <system_error>

namespace quarnel {

std::string SystemErrorText(int error) {
    switch (error) {
    case 0: return "unknown error";
    // The reader's own words for the same reasons (LocatorErrorText).
    case ENOENT: return "no such file";
    case EACCES:
    case EPERM: return "permission denied";
    case EISDIR: return "is a directory";
    default: break;
    }
    std::string text = std::generic_category().message(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

} // namespace quarnel
