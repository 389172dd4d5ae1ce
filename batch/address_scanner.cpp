// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The address scanner: a small state machine over the bytes, outside or inside a
// candidate address. Every byte of a candidate after its first is a digit or a dot, and
// neither can begin another address, so a candidate that fails is written out as it
// stands and scanning goes on without looking back.
#include "address_scanner.h"

#include <utility>

namespace quarnel {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

AddressScanner::AddressScanner(Annotate annotate) : m_annotate(std::move(annotate)) {}

void AddressScanner::Feed(std::string_view bytes, std::string* out) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (m_parts == 0) {
            // Outside a candidate: copy up to the next digit in one go.
            std::size_t j = i;
            while (j < bytes.size() && !IsDigit(bytes[j])) {
                ++j;
            }
            if (j > i) {
                out->append(bytes.data() + i, j - i);
                m_afterDigitOrDot = bytes[j - 1] == '.';
                i = j;
                continue;
            }
        }
        Step(bytes[i], out);
        ++i;
    }
}

void AddressScanner::Finish(std::string* out) {
    if (m_parts != 0) {
        if (m_trailingDot || (m_parts == 4 && m_digits > 0 && m_value <= 255)) {
            Accept(out);
        } else {
            Reject(out);
        }
    }
    m_afterDigitOrDot = false; // what is fed next is a text of its own
}

void AddressScanner::Step(char c, std::string* out) {
    if (m_parts == 0) {
        if (IsDigit(c) && !m_afterDigitOrDot) {
            m_parts = 1;
            m_digits = 1;
            m_value = c - '0';
            m_held.assign(1, c);
            return;
        }
        out->push_back(c);
        m_afterDigitOrDot = IsDigit(c) || c == '.';
        return;
    }
    if (m_trailingDot) {
        // "a.b.c.d." so far: a digit now makes it part of something longer.
        if (IsDigit(c)) {
            Reject(out);
        } else {
            Accept(out);
        }
        Step(c, out);
        return;
    }
    if (IsDigit(c)) {
        if (m_digits == 3) {
            Reject(out); // a fourth digit: no part of an address
            Step(c, out);
            return;
        }
        ++m_digits;
        m_value = m_value * 10 + (c - '0');
        m_held.push_back(c);
        return;
    }
    const bool partComplete = m_digits > 0 && m_value <= 255;
    if (c == '.' && partComplete) {
        m_held.push_back(c);
        if (m_parts == 4) {
            m_trailingDot = true;
        } else {
            ++m_parts;
            m_digits = 0;
            m_value = 0;
        }
        return;
    }
    if (c != '.' && partComplete && m_parts == 4) {
        Accept(out);
    } else {
        Reject(out);
    }
    Step(c, out);
}

void AddressScanner::Accept(std::string* out) {
    std::string_view address(m_held);
    if (m_trailingDot) {
        address.remove_suffix(1);
    }
    out->append(address);
    m_note.clear();
    if (m_annotate) {
        m_annotate(address, &m_note);
    }
    out->append(m_note);
    if (m_trailingDot) {
        out->push_back('.');
    }
    m_parts = 0;
    m_trailingDot = false;
    m_afterDigitOrDot = true; // the address ended in a digit, or its trailing dot follows
}

void AddressScanner::Reject(std::string* out) {
    out->append(m_held);
    m_parts = 0;
    m_trailingDot = false;
    m_afterDigitOrDot = true; // a candidate is all digits and dots
}

} // namespace quarnel
