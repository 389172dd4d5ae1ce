# The Debian package that `make package` makes, installed into a throwaway root with
# dpkg -x. The package leg of make test (scripts/test-legs/50-package) makes the package
# and then runs this test (label package); without a package it is skipped.
if(NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
    find_program(QUARNEL_DPKG dpkg)
    if(QUARNEL_DPKG)
        execute_process(COMMAND ${QUARNEL_DPKG} --print-architecture
            OUTPUT_VARIABLE _arch OUTPUT_STRIP_TRAILING_WHITESPACE)
        add_test(NAME package_installs_and_answers
            COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package_test.sh
                ${PROJECT_BINARY_DIR}/quarnel_${PROJECT_VERSION}-1_${_arch}.deb ${PROJECT_BINARY_DIR}/data/qqwry.dat)
        set_tests_properties(package_installs_and_answers PROPERTIES LABELS package SKIP_RETURN_CODE 77)
    endif()
endif()
