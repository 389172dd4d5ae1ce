// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The output lines of the batch run.
#include "line_writer.h"

#include "code_page.h"

#include <ostream>

namespace quarnel {
namespace {

constexpr std::size_t kUtf8CacheEntries = 4096;

} // namespace

const std::string& Utf8Locations::Convert(std::string_view cp936) {
    auto it = m_texts.find(cp936);
    if (it != m_texts.end()) {
        return it->second;
    }
    if (m_texts.size() >= kUtf8CacheEntries) {
        m_texts.clear();
    }
    return m_texts.emplace(std::string(cp936), Cp936ToUtf8(cp936)).first->second;
}

std::string_view LineFormatter::Location(std::string_view location) {
    return m_utf8 ? std::string_view(m_converted.Convert(location)) : location;
}

LineWriter::LineWriter(std::ostream& out) : m_out(out) {
    m_buffer.reserve(kBufferSize);
}

void LineWriter::Put(std::string_view bytes) {
    if (m_buffer.size() + bytes.size() > kBufferSize) {
        Flush();
        if (bytes.size() >= kBufferSize) {
            m_out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return;
        }
    }
    m_buffer.append(bytes);
}

bool LineWriter::Flush() {
    if (!m_buffer.empty()) {
        m_out.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
        m_buffer.clear();
    }
    return m_out.good();
}

bool LineWriter::Good() const {
    return m_out.good();
}

} // namespace quarnel
