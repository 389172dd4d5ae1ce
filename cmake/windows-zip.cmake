# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# Makes the Windows download, a zip of quarnel.exe and quarnel-cli.exe (stripped), the demo
# database qqwry.dat (the native build's, byte for byte), README.txt (docs/windows-readme.txt,
# the Windows user's own short text) and
# NOTICE.txt and LICENSE.txt, all three in CR LF text. Run by the windows_zip target:
#   cmake -DDIALOG= -DCLI= -DSTRIP= -DDATABASE= -DREADME= -DNOTICE= -DLICENSE= -DOUTPUT= -P windows-zip.cmake
cmake_minimum_required(VERSION 3.25) # run with -P: the policies of the project
foreach(_var DIALOG CLI STRIP DATABASE README NOTICE LICENSE OUTPUT)
    if(NOT ${_var})
        message(FATAL_ERROR "windows-zip: ${_var} is not set")
    endif()
endforeach()
if(NOT EXISTS "${DATABASE}")
    message(FATAL_ERROR "windows-zip: no demo database at ${DATABASE}: build the native tree's demo_db first (make windows does)")
endif()

set(_stage "${OUTPUT}.stage")
file(REMOVE_RECURSE "${_stage}")
file(MAKE_DIRECTORY "${_stage}")

foreach(_program "${DIALOG}" "${CLI}")
    get_filename_component(_name "${_program}" NAME)
    execute_process(COMMAND "${STRIP}" --strip-all -o "${_stage}/${_name}" "${_program}" RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "windows-zip: cannot strip ${_program}")
    endif()
endforeach()
file(COPY_FILE "${DATABASE}" "${_stage}/qqwry.dat")

# Text files as Windows' own tools read them: CR LF line ends.
function(write_crlf source target)
    file(READ "${source}" _text)
    string(REPLACE "\r\n" "\n" _text "${_text}")
    string(REPLACE "\n" "\r\n" _text "${_text}")
    file(WRITE "${target}" "${_text}")
endfunction()
write_crlf("${README}" "${_stage}/README.txt")
write_crlf("${NOTICE}" "${_stage}/NOTICE.txt")
write_crlf("${LICENSE}" "${_stage}/LICENSE.txt")

set(_files quarnel.exe quarnel-cli.exe qqwry.dat README.txt NOTICE.txt LICENSE.txt)
file(REMOVE "${OUTPUT}")
# A fixed time stamp, so that the same inputs make the same zip.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${OUTPUT}" --format=zip "--mtime=2026-01-01 00:00:00Z" ${_files}
    WORKING_DIRECTORY "${_stage}" RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "windows-zip: cannot write ${OUTPUT}")
endif()
file(REMOVE_RECURSE "${_stage}")
