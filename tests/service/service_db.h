// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The small databases of the service's tests, with texts in code page 936.
#pragma once

#include "code_page.h"
#include "db_assembler.h"

#include <string>

namespace quarnel::test {

inline std::string Gbk(const std::string& utf8) {
    std::string out;
    Utf8ToCp936(utf8, &out);
    return out;
}

// 1.0.0.0/24 中国 电信; 2.0.0.0/24 美国 (no area); 3.0.0.0/24 the edition's text, last.
// The tag tells two editions apart: it is the area of 2.0.0.0/24 when given.
inline Bytes ServiceDb(const std::string& tag = "") {
    return InlineDb({{Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), Gbk("中国"), Gbk("电信")},
                     {Ip(2, 0, 0, 0), Ip(2, 0, 0, 255), Gbk("美国"), Gbk(tag)},
                     {Ip(3, 0, 0, 0), Ip(3, 0, 0, 255), Gbk("测试数据"), Gbk("版本" + tag)}});
}

} // namespace quarnel::test
