// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The output lines of the batch run.
#include "line_writer.h"

#include <ostream>

namespace quarnel {
// Converts location text when asked and gathers output bytes in one buffer, so that the stream
// gets few large writes. A writer's last call must be Flush: nothing else sends out what the
// buffer still holds.
std::string_view LineFormatter::Location(std::string_view location) {
    return m_encoding == Encoding::Utf8 ? std::string_view(m_converted.Utf8(location)) : location;
}

LineWriter::LineWriter(std::ostream& out) : m_out(out) {
    m_buffer.reserve(kBufferSize);
}

void LineWriter::Put(std::string_view bytes) {
    // With 65,530 bytes held, 10 more would pass 65,536, so the held bytes go out first and the
    // order stays.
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
