// The batch output's lines: the input line (up to its first NUL), its location text and
// the platform's line end, gathered in a fixed buffer and written in binary. A location
// text is converted to UTF-8 on request (only it: the line's own bytes pass unchanged).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quarnel {

#ifdef _WIN32
inline constexpr std::string_view kBatchLineEnd = "\r\n";
#else
inline constexpr std::string_view kBatchLineEnd = "\n";
#endif

// Location texts converted to UTF-8, kept for reuse: the set of texts of a database is
// small, and the cache is emptied when it fills so that memory stays bounded.
class Utf8Locations {
public:
    const std::string& Convert(std::string_view cp936);

private:
    std::unordered_map<std::string, std::string> m_texts;
};

class LineWriter {
public:
    static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

    LineWriter(std::ostream& out, bool utf8Locations);

    // One output line; false when the output has failed.
    bool PutLine(std::string_view line, std::string_view location);
    // Bytes as they are; a part longer than the buffer goes out directly, so a huge line
    // is never copied whole a second time.
    void Put(const char* data, std::size_t size);
    // Writes what the buffer holds; false when the output has failed.
    bool Flush();
    bool Good() const;

private:
    std::ostream& m_out;
    std::string m_buffer;
    bool m_utf8;
    Utf8Locations m_converted;
};

} // namespace quarnel
