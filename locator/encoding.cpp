// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The encodings' names and a location text in an encoding (see encoding.h).
#include "encoding.h"

namespace quarnel {

const char* EncodingName(Encoding encoding) {
    return encoding == Encoding::Gbk ? "gbk" : "utf-8";
}

std::optional<Encoding> ParseEncodingName(std::string_view name) {
    if (name == "gbk" || name == "GBK" || name == "cp936") {
        return Encoding::Gbk;
    }
    if (name == "utf-8" || name == "utf8" || name == "UTF-8") {
        return Encoding::Utf8;
    }
    return std::nullopt;
}

std::string EncodeText(std::string_view cp936, Encoding encoding) {
    return encoding == Encoding::Gbk ? std::string(cp936) : Cp936ToUtf8(cp936);
}

} // namespace quarnel
