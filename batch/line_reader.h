// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The batch input's lines, read in text mode as the C runtime on Windows reads a file, on
// every platform: a CR immediately followed by an LF is one newline and neither byte
// belongs to the line, a CR not followed by an LF stays in the line, a byte 0x1A ends the
// input as if the file ended there, and a last line without a newline is a line when it
// is not empty. The input is read in binary through a fixed buffer, and memory stays
// within two reads whatever the lines.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class TextLineReader {
public:
    // Bytes read from the stream at a time.
    static constexpr std::size_t kChunkSize = std::size_t{64} * 1024;

    explicit TextLineReader(std::istream& input);

    enum class Status { Line, Piece, End, ReadError };
    // The next line, without its newline (empty lines too); the view stays valid until
    // the next call. A line longer than a read comes in pieces, so that it is never held
    // whole: Piece for each part but the last, which comes as Line. End after the last
    // line; ReadError when the stream failed (the line being read then is lost).
    Status Next(std::string_view* line);

    // Bytes taken from the stream so far: whole reads of kChunkSize, so a line counts the
    // whole read that its newline came in.
    std::uint64_t BytesRead() const { return m_bytesRead; }
    // True once the input has ended: after the last line when no newline ended it.
    bool InputEnded() const { return m_done; }

private:
    bool Fill();

    std::istream& m_input;
    std::vector<char> m_chunk;
    const char* m_p = nullptr;   // the next byte to scan in m_chunk
    const char* m_end = nullptr; // the end of what the last read gave
    std::string m_line;          // a line (or piece) that began in an earlier read, or holds a lone CR
    std::uint64_t m_bytesRead = 0;
    bool m_pendingCr = false; // a CR was last: its meaning hangs on the next byte
    bool m_lastRead = false;  // the last read gave less than a chunk: the input ends after it
    bool m_ended = false;     // a byte 0x1A was met, or the input ended
    bool m_done = false;      // the input has ended and its last line was given
    bool m_inPieces = false;  // the line being read was given in pieces so far
};

} // namespace quarnel
