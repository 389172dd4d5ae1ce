// The text-mode line reader of the batch run.
#include "line_reader.h"

#include <istream>

namespace quarnel {
namespace {

// A line buffer that grew beyond this for one long line is given back after it, so that a
// single huge line does not keep its memory for the rest of the run.
constexpr std::size_t kKeptLineCapacity = std::size_t{1024} * 1024;

// The first byte at or after p that ends or breaks a line: LF, CR or 0x1A; end if none.
const char* LineBreak(const char* p, const char* end) {
    while (p < end && *p != '\n' && *p != '\r' && *p != '\x1A') {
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
    if (m_line.capacity() > kKeptLineCapacity) {
        std::string().swap(m_line);
    } else {
        m_line.clear();
    }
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
                return Status::Line;
            }
            m_line.push_back('\r'); // a lone CR stays in the line
        }
        const char* start = m_p;
        const char* q = LineBreak(start, m_end);
        if (q == m_end) {
            m_line.append(start, static_cast<std::size_t>(q - start));
            m_p = q;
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
            return Status::Line;
        }
        m_line.append(start, static_cast<std::size_t>(q - start));
        if (*q == '\r') {
            m_pendingCr = true;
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
    if (!m_line.empty()) {
        *line = m_line;
        return Status::Line;
    }
    return Status::End;
}

} // namespace quarnel
