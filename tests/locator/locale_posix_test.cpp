// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The POSIX side of the code page layer: whether the locale's character set is GBK's, by
// the variable that decides (LC_ALL, LC_CTYPE, LANG).
#include "code_page.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <string>

namespace {

// The locale's variables for one case, and back as they were after it.
class LocaleVariables {
public:
    LocaleVariables(const char* lcAll, const char* lcCtype, const char* lang) {
        for (std::size_t i = 0; i < 3; ++i) {
            const char* old = std::getenv(kNames[i]);
            m_saved[i] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        Set(0, lcAll ? std::optional<std::string>(lcAll) : std::nullopt);
        Set(1, lcCtype ? std::optional<std::string>(lcCtype) : std::nullopt);
        Set(2, lang ? std::optional<std::string>(lang) : std::nullopt);
    }
    ~LocaleVariables() {
        for (std::size_t i = 0; i < 3; ++i) {
            Set(i, m_saved[i]);
        }
    }

private:
    static void Set(std::size_t i, const std::optional<std::string>& value) {
        if (value) {
            setenv(kNames[i], value->c_str(), 1);
        } else {
            unsetenv(kNames[i]);
        }
    }
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::optional<std::string> m_saved[3];
};

TEST(CodePagePosix, LocaleIsGbkByTheVariableThatDecides) {
    // The name tells where it can (C, POSIX, a name whose character set is UTF-8, which
    // loads as UTF-8 or not at all); any other name is asked of the system. A GBK locale
    // is checked where the system has one.
    locale_t gbkLocale = newlocale(LC_CTYPE_MASK, "zh_CN.GBK", static_cast<locale_t>(nullptr));
    const bool haveGbk = gbkLocale != static_cast<locale_t>(nullptr);
    if (haveGbk) {
        freelocale(gbkLocale);
    }
    struct Case {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        bool gbk;
        bool needsGbk;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false, false},       {nullptr, nullptr, "C", false, false},
        {nullptr, nullptr, "POSIX", false, false},       {nullptr, nullptr, "C.UTF-8", false, false},
        {nullptr, nullptr, "xx_QQ.utf8", false, false},  // not installed: the C locale, no GBK either
        {nullptr, nullptr, "xx_QQ.GBK", false, false},   // not installed: asked, and the C locale stays
        {"C.UTF-8", nullptr, "zh_CN.GBK", false, false}, // LC_ALL decides
        {"", "C.UTF-8", "zh_CN.GBK", false, false},      // an empty LC_ALL does not
        {nullptr, nullptr, "zh_CN.GBK", true, true},     {nullptr, "zh_CN.GBK", "C.UTF-8", true, true},
    };
    for (const Case& c : cases) {
        if (c.needsGbk && !haveGbk) {
            continue;
        }
        const LocaleVariables set(c.lcAll, c.lcCtype, c.lang);
        EXPECT_EQ(quarnel::LocaleIsGbk(), c.gbk)
            << "LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)") << " LC_CTYPE=" << (c.lcCtype ? c.lcCtype : "(unset)")
            << " LANG=" << (c.lang ? c.lang : "(unset)");
    }
}

} // namespace
