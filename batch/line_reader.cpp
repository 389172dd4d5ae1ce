// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The text-mode line reader of the batch run.
#include "line_reader.h"

#include <bit>
#include <istream>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarnel {
namespace {

bool IsBreak(char c) {
    return c == '\n' || c == '\r' || c == '\x1A';
}

// The first byte at or after p that ends or breaks a line: LF, CR or 0x1A; end if none.
// Sixteen bytes at a time where the processor compares them so (the batch's reading
// thread spends most of its time here).
const char* LineBreak(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i eof = _mm_set1_epi8('\x1A');
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)),
                                          _mm_cmpeq_epi8(bytes, eof));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask != 0) {
            return p + std::countr_zero(mask);
        }
        p += 16;
    }
#endif
    while (p < end && !IsBreak(*p)) {
        ++p;
    }
    return p;
}

} // namespace

TextLineReader::TextLineReader(std::istream& input) : m_input(input), m_chunk(kChunkSize) {}

// Reads the next block of the input; false when the stream failed.
bool TextLineReader::Fill() {
    m_input.read(m_chunk.data(), static_cast<std::streamsize>(m_chunk.size()));
    const auto got = static_cast<std::size_t>(m_input.gcount());
    if (m_input.bad()) {
        return false;
    }
    m_bytesRead += got;
    m_p = m_chunk.data();
    m_end = m_p + got;
    m_lastRead = got < m_chunk.size();
    return true;
}

TextLineReader::Status TextLineReader::Next(std::string_view* line) {
    m_line.clear();
    while (!m_ended) {
        if (m_p == m_end) {
            if (m_lastRead) {
                break;
            }
            if (!Fill()) {
                return Status::ReadError;
            }
            continue;
        }
        if (m_pendingCr) {
            m_pendingCr = false;
            if (*m_p == '\n') {
                ++m_p;
                *line = m_line;
                m_inPieces = false;
                return Status::Line;
            }
            m_line.push_back('\r'); // a lone CR stays in the line
        }
        const char* start = m_p;
        const char* q = LineBreak(start, m_end);
        if (q == m_end) {
            m_line.append(start, static_cast<std::size_t>(q - start));
            m_p = q;
            if (m_line.size() >= kChunkSize) {
                // A pending CR is not in the piece: its meaning hangs on the next byte.
                *line = m_line;
                m_inPieces = true;
                return Status::Piece;
            }
            continue;
        }
        m_p = q + 1;
        if (*q == '\n') {
            if (m_line.empty()) {
                *line = std::string_view(start, static_cast<std::size_t>(q - start));
            } else {
                m_line.append(start, static_cast<std::size_t>(q - start));
                *line = m_line;
            }
            m_inPieces = false;
            return Status::Line;
        }
        m_line.append(start, static_cast<std::size_t>(q - start));
        if (*q == '\r') {
            m_pendingCr = true;
            // Lone CRs stay in the line, so a line of them never meets the end of a read
            // without a break before it (every read may end in a CR): the bound is kept here
            // too. The pending CR is not in the piece.
            if (m_line.size() >= kChunkSize) {
                *line = m_line;
                m_inPieces = true;
                return Status::Piece;
            }
        } else {
            m_ended = true; // 0x1A: the input ends here, as if the file ended
        }
    }
    // The input has ended: a last line without a newline is a line when it is not empty.
    if (m_done) {
        return Status::End;
    }
    m_done = true;
    m_ended = true;
    if (m_pendingCr) {
        m_pendingCr = false;
        m_line.push_back('\r');
    }
    if (!m_line.empty() || m_inPieces) {
        *line = m_line; // the rest of a line given in pieces may be empty
        m_inPieces = false;
        return Status::Line;
    }
    return Status::End;
}

} // namespace quarnel
