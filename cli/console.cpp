// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The buffer of standard output (console.h), over the platform's write, and the stream
// over it, made on first use; the writes made before it.
#include "console.h"

#include <cstring>
#include <ostream>

namespace quarnel::cli {
namespace {

// What WriteStandardOutputNow met, and the buffer of the stream once it is made.
int g_nowError = 0;
StandardOutputBuffer* g_buffer = nullptr;

} // namespace

std::ostream& StandardOutput() {
    static StandardOutputBuffer buffer;
    static std::ostream out(&buffer);
    g_buffer = &buffer;
    return out;
}

bool WriteStandardOutputNow(std::string_view bytes) {
    if (g_buffer) {
        // Made since (standard input and errors are tied to it): through it, at once too.
        std::ostream& out = StandardOutput();
        if (!bytes.empty()) {
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        return out.flush().good();
    }
    return g_nowError == 0 && (bytes.empty() || WriteStandardOutput(bytes.data(), bytes.size(), &g_nowError));
}

int StandardOutputError() {
    return g_nowError != 0 ? g_nowError : g_buffer ? g_buffer->Error() : 0;
}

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
    if (n <= 0) {
        return 0; // nothing to copy (s may be null)
    }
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
