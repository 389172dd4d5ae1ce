# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# Checks the Windows download (the windows_zip target's zip):
#   cmake -DZIP= -DDATABASE= -DOBJDUMP= -DWORK= -P check-windows-zip.cmake
# exactly the six files; qqwry.dat byte for byte the native build's demo database;
# README.txt, NOTICE.txt and LICENSE.txt in CR LF text; both programs stripped and needing no DLL
# beyond the system's own.
cmake_minimum_required(VERSION 3.25) # run with -P: the policies of the project
foreach(_var ZIP DATABASE OBJDUMP WORK)
    if(NOT ${_var})
        message(FATAL_ERROR "${_var} is not set")
    endif()
endforeach()
if(NOT EXISTS "${ZIP}")
    message(FATAL_ERROR "no ${ZIP}: build the windows_zip target first (make windows)")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${ZIP}" WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${ZIP}")
endif()
set(_failures "")

file(GLOB_RECURSE _found RELATIVE "${WORK}" "${WORK}/*")
list(SORT _found)
set(_expected LICENSE.txt NOTICE.txt README.txt qqwry.dat quarnel-cli.exe quarnel.exe)
if(NOT _found STREQUAL _expected)
    list(APPEND _failures "the zip holds '${_found}', not '${_expected}'")
endif()

file(SHA256 "${DATABASE}" _want)
file(SHA256 "${WORK}/qqwry.dat" _got)
if(NOT _want STREQUAL _got)
    list(APPEND _failures "qqwry.dat is not the native build's ${DATABASE}")
endif()

foreach(_text README.txt NOTICE.txt LICENSE.txt)
    # Counted on the bytes, two hex digits each (a text read keeps no CR).
    file(READ "${WORK}/${_text}" _hex HEX)
    string(REGEX REPLACE "(..)" " \\1" _bytes "${_hex}")
    string(REGEX MATCHALL " 0a" _lf "${_bytes}")
    string(REGEX MATCHALL " 0d 0a" _crlf "${_bytes}")
    string(REGEX MATCHALL " 0d" _cr "${_bytes}")
    list(LENGTH _lf _nlf)
    list(LENGTH _crlf _ncrlf)
    list(LENGTH _cr _ncr)
    if(_ncrlf EQUAL 0 OR NOT _ncrlf EQUAL _nlf OR NOT _ncr EQUAL _ncrlf)
        list(APPEND _failures "${_text}: ${_nlf} LF and ${_ncr} CR, ${_ncrlf} of them together as CR LF")
    endif()
endforeach()
# file(READ) drops the CRs, counted above.
file(READ "${WORK}/LICENSE.txt" _license)
if(NOT _license MATCHES "Apache License\n +Version 2\\.0")
    list(APPEND _failures "LICENSE.txt is not the Apache License 2.0")
endif()
file(READ "${WORK}/README.txt" _readme)
if(NOT _readme MATCHES "quarnel\\.exe")
    list(APPEND _failures "README.txt does not tell how to start quarnel.exe")
endif()

# The DLLs of Windows itself (and of its C runtime) that the programs may import.
set(_system_dlls advapi32 comctl32 comdlg32 gdi32 kernel32 msvcrt ole32 oleacc oleaut32 rpcrt4 shell32 shlwapi
    user32 uxtheme version winhttp winmm winspool ws2_32)
foreach(_program quarnel.exe quarnel-cli.exe)
    execute_process(COMMAND "${OBJDUMP}" -p -h "${WORK}/${_program}" OUTPUT_VARIABLE _dump RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
        list(APPEND _failures "${_program}: objdump failed")
        continue()
    endif()
    if(_dump MATCHES "\\.debug_")
        list(APPEND _failures "${_program} is not stripped")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\n]+" _imports "${_dump}")
    foreach(_import IN LISTS _imports)
        string(REGEX REPLACE "DLL Name: ([^.]+)\\..*" "\\1" _dll "${_import}")
        string(TOLOWER "${_dll}" _dll)
        if(NOT _dll IN_LIST _system_dlls)
            list(APPEND _failures "${_program} needs ${_import}, not a DLL of the system")
        endif()
    endforeach()
endforeach()

file(REMOVE_RECURSE "${WORK}")
if(_failures)
    list(JOIN _failures "\n  " _text)
    message(FATAL_ERROR "The Windows zip:\n  ${_text}")
endif()
message(STATUS "The Windows zip: the six files, the native demo database, CR LF texts, stripped programs on system DLLs")
