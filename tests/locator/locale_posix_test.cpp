// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The POSIX side of the code page layer: whether the locale's character set is UTF-8, by
// the variable that decides (LC_ALL, LC_CTYPE, LANG).
#include "code_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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

TEST(CodePagePosix, LocaleIsUtf8ByTheVariableThatDecides) {
    // The name tells where it can (C, POSIX, a UTF-8 locale the system has as a folder:
    // C.UTF-8 on Debian); any other name is asked of the system, which lacks the last two.
    const bool cUtf8 = std::filesystem::exists("/usr/lib/locale/C.utf8/LC_CTYPE");
    struct Case {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        bool utf8;
        bool needsCUtf8;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false, false},
        {nullptr, nullptr, "C", false, false},
        {nullptr, nullptr, "POSIX", false, false},
        {nullptr, nullptr, "C.UTF-8", true, true},
        {nullptr, nullptr, "C.utf8", true, true},
        {"C", nullptr, "C.UTF-8", false, false},
        {"", "C.UTF-8", "C", true, true},
        {nullptr, "", "C.UTF-8", true, true},
        {nullptr, nullptr, "xx_QQ.UTF-8", false, false},
        {nullptr, nullptr, "xx_QQ", false, false},
    };
    for (const Case& c : cases) {
        if (c.needsCUtf8 && !cUtf8) {
            continue;
        }
        const LocaleVariables set(c.lcAll, c.lcCtype, c.lang);
        EXPECT_EQ(quarnel::LocaleIsUtf8(), c.utf8)
            << "LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)") << " LC_CTYPE=" << (c.lcCtype ? c.lcCtype : "(unset)")
            << " LANG=" << (c.lang ? c.lang : "(unset)");
    }
}

} // namespace
