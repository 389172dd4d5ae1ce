// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The buffer of standard output (console.h), over the platform's write.
#include "console.h"

#include <cstring>

namespace quarnel::cli {

StandardOutputBuffer::StandardOutputBuffer() : m_buffer(kSize) {
    setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
}

bool StandardOutputBuffer::Drain() {
    const auto held = static_cast<std::size_t>(pptr() - pbase());
    setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    return m_error == 0 && (held == 0 || WriteStandardOutput(m_buffer.data(), held, &m_error));
}

StandardOutputBuffer::int_type StandardOutputBuffer::overflow(int_type c) {
    if (!Drain()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize StandardOutputBuffer::xsputn(const char* s, std::streamsize n) {
    const auto size = static_cast<std::size_t>(n);
    if (size > static_cast<std::size_t>(epptr() - pptr())) {
        if (!Drain()) {
            return 0;
        }
        // A large part goes out directly after what was held, not copied first.
        if (size > m_buffer.size() / 2) {
            return WriteStandardOutput(s, size, &m_error) ? n : 0;
        }
    }
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(size));
    return n;
}

int StandardOutputBuffer::sync() {
    return Drain() ? 0 : -1;
}

} // namespace quarnel::cli
