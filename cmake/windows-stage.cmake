# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# Lays out the files of the Windows downloads, which the zip and the MSI both carry:
# quarnel.exe and quarnel-cli.exe (stripped), the demo database qqwry.dat (the native
# build's, byte for byte), README.txt (docs/windows-readme.txt, the Windows user's own
# short text) and NOTICE.txt and LICENSE.txt, all three in CR LF text; and the C library:
# quarnel.dll (stripped) beside the programs, include/quarnel.h, lib/libquarnel.dll.a and
# lib/quarnel.def as they are. NOTICE.txt ends with the notices of the libraries compiled
# into the programs (LIBRARY_NOTICES: pairs of a heading and the library's own NOTICE file).
# Run by windows-package.cmake's staging step:
#   cmake -DDIALOG= -DCLI= -DSTRIP= -DDATABASE= -DREADME= -DNOTICE= -DLICENSE= -DSTAGE=
#         -DLIBRARY= -DIMPORT_LIBRARY= -DHEADER= -DDEF= [-DLIBRARY_NOTICES=HEADING;FILE;...]
#         -P windows-stage.cmake
cmake_minimum_required(VERSION 3.25) # run with -P: the policies of the project
foreach(_var DIALOG CLI STRIP DATABASE README NOTICE LICENSE STAGE LIBRARY IMPORT_LIBRARY HEADER DEF)
    if(NOT ${_var})
        message(FATAL_ERROR "windows-stage: ${_var} is not set")
    endif()
endforeach()
if(NOT EXISTS "${DATABASE}")
    message(FATAL_ERROR "windows-stage: no demo database at ${DATABASE}: build the native tree's demo_db first (make windows does)")
endif()

file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}")

foreach(_program "${DIALOG}" "${CLI}" "${LIBRARY}")
    get_filename_component(_name "${_program}" NAME)
    execute_process(COMMAND "${STRIP}" --strip-all -o "${STAGE}/${_name}" "${_program}" RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "windows-stage: cannot strip ${_program}")
    endif()
endforeach()
file(COPY_FILE "${DATABASE}" "${STAGE}/qqwry.dat")
file(MAKE_DIRECTORY "${STAGE}/include" "${STAGE}/lib")
file(COPY_FILE "${HEADER}" "${STAGE}/include/quarnel.h")
file(COPY_FILE "${IMPORT_LIBRARY}" "${STAGE}/lib/libquarnel.dll.a")
file(COPY_FILE "${DEF}" "${STAGE}/lib/quarnel.def")

# Text files as Windows' own tools read them: CR LF line ends.
function(write_crlf source target)
    file(READ "${source}" _text)
    string(REPLACE "\r\n" "\n" _text "${_text}")
    string(REPLACE "\n" "\r\n" _text "${_text}")
    file(WRITE "${target}" "${_text}")
endfunction()
write_crlf("${README}" "${STAGE}/README.txt")
set(_notice "${NOTICE}")
if(LIBRARY_NOTICES)
    file(READ "${NOTICE}" _text)
    while(LIBRARY_NOTICES)
        list(POP_FRONT LIBRARY_NOTICES _heading _file)
        file(READ "${_file}" _library)
        string(LENGTH "${_heading}" _length)
        string(REPEAT "-" ${_length} _rule)
        string(APPEND _text "\n\n${_heading}\n${_rule}\n${_library}")
    endwhile()
    set(_notice "${STAGE}/NOTICE.in")
    file(WRITE "${_notice}" "${_text}")
endif()
write_crlf("${_notice}" "${STAGE}/NOTICE.txt")
file(REMOVE "${STAGE}/NOTICE.in")
write_crlf("${LICENSE}" "${STAGE}/LICENSE.txt")
