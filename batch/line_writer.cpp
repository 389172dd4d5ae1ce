// The line writer of the batch run.
#include "line_writer.h"

#include "code_page.h"

#include <ostream>

namespace quarnel {
namespace {

constexpr std::size_t kUtf8CacheEntries = 4096;

} // namespace

const std::string& Utf8Locations::Convert(std::string_view cp936) {
    const std::string key(cp936);
    auto it = m_texts.find(key);
    if (it != m_texts.end()) {
        return it->second;
    }
    if (m_texts.size() >= kUtf8CacheEntries) {
        m_texts.clear();
    }
    return m_texts.emplace(key, Cp936ToUtf8(cp936)).first->second;
}

LineWriter::LineWriter(std::ostream& out, bool utf8Locations) : m_out(out), m_utf8(utf8Locations) {
    m_buffer.reserve(kBufferSize);
}

bool LineWriter::PutLine(std::string_view line, std::string_view location) {
    Put(line.data(), line.size());
    if (m_utf8) {
        const std::string& converted = m_converted.Convert(location);
        Put(converted.data(), converted.size());
    } else {
        Put(location.data(), location.size());
    }
    Put(kBatchLineEnd.data(), kBatchLineEnd.size());
    return m_out.good();
}

void LineWriter::Put(const char* data, std::size_t size) {
    if (m_buffer.size() + size > kBufferSize) {
        Flush();
        if (size >= kBufferSize) {
            m_out.write(data, static_cast<std::streamsize>(size));
            return;
        }
    }
    m_buffer.append(data, size);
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
