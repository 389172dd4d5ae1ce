// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// An environment variable of the test's process changed for one test: what a program the
// test starts inherits (program.h), or what the code under test reads.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace quarnel::test {

// An environment variable set (or unset, with nullopt) for a test and put back after it.
class EnvVar {
public:
    EnvVar(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_saved = old;
        }
        Set(value);
    }
    ~EnvVar() { Set(m_saved); }

private:
    void Set(const std::optional<std::string>& value) {
#ifdef _WIN32
        _putenv_s(m_name.c_str(), value ? value->c_str() : "");
#else
        if (value) {
            setenv(m_name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
#endif
    }
    std::string m_name;
    std::optional<std::string> m_saved;
};

} // namespace quarnel::test
