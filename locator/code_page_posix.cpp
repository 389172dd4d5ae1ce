// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// POSIX side of the code page layer, on iconv.

#include "code_page.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

namespace quarnel {
namespace {

// A conversion descriptor, reset before every use. Each thread keeps one per direction,
// since opening a descriptor costs far more than a short conversion (a batch converts
// one text per line).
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

std::string Cp936ToUtf8(std::string_view cp936) {
    std::string out;
    thread_local Converter conv("UTF-8", "CP936");
    conv.Reset();
    if (!conv.Ok()) {
        return std::string(cp936);
    }
    const char* in = cp936.data();
    std::size_t left = cp936.size();
    while (left > 0) {
        int err = conv.Step(&in, &left, &out);
        if (err == E2BIG || err == 0) {
            continue;
        }
        // EILSEQ or EINVAL: drop one byte and stand U+FFFD in its place.
        out += "\xEF\xBF\xBD";
        ++in;
        --left;
    }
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

bool LocaleIsGbk() {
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
