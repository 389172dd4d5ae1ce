// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// POSIX side of the code page layer: code page 936 to UTF-8 by a table that the build
// takes from iconv (make_cp936_table.cpp), UTF-8 to code page 936 on iconv. The table
// spares a process that converts one text, a one-shot lookup in a UTF-8 locale, the
// loading of iconv's code page module, which costs more than the rest of its lookup.

#include "code_page.h"

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <optional>
#include <strings.h>

#include "cp936_table.inc"

namespace quarnel {
namespace {

// A conversion descriptor, reset before every use. Each thread keeps one, since opening a
// descriptor costs far more than a short conversion (a CSV's build converts one text per
// field).
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (Ok()) {
            iconv_close(m_cd);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    void Reset() {
        if (Ok()) {
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    bool Ok() const {
        return m_cd != reinterpret_cast<iconv_t>(-1);
    } // NOLINT(performance-no-int-to-ptr): iconv_open reports failure so
    // Converts as much as it can; returns the errno that stopped it (0 at the end).
    int Step(const char** in, std::size_t* inLeft, std::string* out) {
        char buffer[1024];
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        char* src = const_cast<char*>(*in);
        std::size_t rc = iconv(m_cd, &src, inLeft, &dst, &dstLeft);
        int err = rc == static_cast<std::size_t>(-1) ? errno : 0;
        out->append(buffer, static_cast<std::size_t>(dst - buffer));
        *in = src;
        return err;
    }

private:
    iconv_t m_cd;
};

} // namespace

// As iconv's conversion from CP936, where a byte that begins no character (or a lead byte
// at the end) becomes U+FFFD and the conversion goes on at the next byte. A byte gives at
// most three bytes of UTF-8 (0x80 is U+20AC), so the text is written into room for that.
std::string Cp936ToUtf8(std::string_view cp936) {
    const std::size_t n = cp936.size();
    std::string out(3 * n, '\0');
    char* o = out.data();
    for (std::size_t i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(cp936[i]);
        if (b < 0x80) {
            *o++ = static_cast<char>(b);
            ++i;
            continue;
        }
        char16_t c = 0;
        if (i + 1 < n && b >= 0x81 && b <= 0xFE) {
            const auto trail = static_cast<unsigned char>(cp936[i + 1]);
            if (trail >= 0x40 && trail <= 0xFE) {
                c = kCp936Pairs[b - 0x81][trail - 0x40];
            }
        }
        if (c) {
            i += 2;
        } else {
            c = kCp936Single[b - 0x80];
            c = c ? c : u'\uFFFD';
            ++i;
        }
        if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *o++ = static_cast<char>(0xE0 | (c >> 12));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

bool Utf8ToCp936(std::string_view utf8, std::string* cp936, bool replace, std::size_t* replaced) {
    cp936->clear();
    thread_local Converter conv("CP936", "UTF-8");
    conv.Reset();
    if (!conv.Ok()) {
        return false;
    }
    const char* in = utf8.data();
    std::size_t left = utf8.size();
    while (left > 0) {
        int err = conv.Step(&in, &left, cp936);
        if (err == E2BIG || err == 0) {
            continue;
        }
        if (!replace) {
            return false;
        }
        // Skip the whole UTF-8 sequence of the character that has no equivalent.
        std::size_t skip = 1;
        const auto lead = static_cast<unsigned char>(*in);
        if (lead >= 0xF0) {
            skip = 4;
        } else if (lead >= 0xE0) {
            skip = 3;
        } else if (lead >= 0xC0) {
            skip = 2;
        }
        if (skip > left) {
            skip = left;
        }
        for (std::size_t i = 1; i < skip; ++i) {
            if ((static_cast<unsigned char>(in[i]) & 0xC0) != 0x80) {
                skip = i;
                break;
            }
        }
        cp936->push_back('?');
        if (replaced) {
            ++*replaced;
        }
        in += skip;
        left -= skip;
    }
    return true;
}

namespace {

// The locale that setlocale(LC_CTYPE, "") would choose: LC_ALL, LC_CTYPE, then LANG, the
// first that is set and not empty.
std::string_view LocaleName() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            return value;
        }
    }
    return "C";
}

// Whether the name alone tells the answer, which it does for "C" and "POSIX" and for a
// name whose character set is UTF-8: such a locale either loads as UTF-8 or does not load
// (the C locale stays), GBK's either way. Loading a locale costs more than the rest of a
// one-shot lookup, so it is loaded only when the name does not tell.
std::optional<bool> GbkByName(std::string_view name) {
    if (name == "C" || name == "POSIX") {
        return false;
    }
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t at = name.find('@', dot);
    const std::string_view codeset = name.substr(dot + 1, at == std::string_view::npos ? at : at - dot - 1);
    std::string normal; // as the C library names it: letters in lower case, digits, nothing else
    for (const char c : codeset) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            normal.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return normal == "utf8" ? std::optional<bool>(false) : std::nullopt;
}

} // namespace

bool LocaleIsGbk() {
    if (const std::optional<bool> byName = GbkByName(LocaleName())) {
        return *byName;
    }
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    std::string saved = previous ? previous : "C";
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    bool gbk = false;
    for (const char* name : {"GBK", "GB2312", "GB18030", "CP936", "EUC-CN"}) {
        gbk = gbk || (codeset && strcasecmp(codeset, name) == 0);
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return gbk;
}

} // namespace quarnel
