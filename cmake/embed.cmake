# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# Writes a C++ source that holds a file's bytes as a NUL-terminated char array:
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DNAMESPACE=ns -DSYMBOL=name -P embed.cmake
# defines ns::name[] and ns::nameSize (the size without the NUL). Meant for small files.
cmake_minimum_required(VERSION 3.25) # run with -P: the policies of the project
file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _digits)
math(EXPR _size "${_digits} / 2")
set(_lines "")
set(_at 0)
while(_at LESS _digits)
    string(SUBSTRING "${_hex}" ${_at} 32 _chunk) # sixteen bytes a line
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1', " _chunk "${_chunk}")
    string(APPEND _lines "    ${_chunk}\n")
    math(EXPR _at "${_at} + 32")
endwhile()
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT} by cmake/embed.cmake; do not edit.\n"
    "#include <cstddef>\n\nnamespace ${NAMESPACE} {\n\n"
    "extern const char ${SYMBOL}[] = {\n${_lines}    '\\0'};\n"
    "extern const std::size_t ${SYMBOL}Size = ${_size};\n\n} // namespace ${NAMESPACE}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
