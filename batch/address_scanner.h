// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Finds IPv4 addresses in running text, fed in chunks of any size, and copies the text
// with a note after every address. An address is four decimal parts of 1 to 3 digits,
// each 0 to 255, joined by dots, with no digit or dot right before it and neither a digit
// nor a dot-and-digit right after it: 1.2.3.4.5 and 999.1.1.1 hold no address, 211.2.3.4
// is one (not 11.2.3.4), and 1.2.3.4:80, (1.2.3.4) and "... 1.2.3.4." hold one each.
// Every other byte passes through unchanged, whatever it is. The scanner holds back at
// most the bytes of one candidate address and one dot, so an address split across two
// chunks is still found and memory stays a few bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quarnel {

class AddressScanner {
public:
    // Called with the text of every address found (e.g. "10.0.0.1"); appends the note to
    // write right after it (e.g. " [somewhere]") to *note.
    using Annotate = std::function<void(std::string_view address, std::string* note)>;

    explicit AddressScanner(Annotate annotate);

    // Scans the next bytes of the text and appends what can be written so far to *out.
    void Feed(std::string_view bytes, std::string* out);
    // The text has ended: writes whatever is held back. What is fed after it is scanned
    // as a new text (a line, a field), as if a space stood before it.
    void Finish(std::string* out);

private:
    void Step(char c, std::string* out);
    void Accept(std::string* out);
    void Reject(std::string* out);

    Annotate m_annotate;
    std::string m_held;             // the candidate so far: digits and dots, at most 16 bytes
    int m_parts = 0;                // parts begun in the candidate (0: none)
    int m_digits = 0;               // digits of the current part
    int m_value = 0;                // value of the current part
    bool m_trailingDot = false;     // four parts done and a dot read: the next byte decides
    bool m_afterDigitOrDot = false; // the byte before the next is a digit or a dot
    std::string m_note;
};

} // namespace quarnel
