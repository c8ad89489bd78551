# What a Linux user gets besides the two programs, and the Debian package
# that carries it all: the manual pages, the bash completion, the desktop
# entry and the icons. `cpack -G DEB` in a build folder makes
# lagwell_<version>_amd64.deb from what `cmake --install` installs there.

include(GNUInstallDirs)

# The release programs carry the distribution's hardening, as every Debian
# package's do: dpkg-buildflags with all its features on gives fortified
# libc calls, the stack protector, format checks, and relocations read-only
# and bound at start (the compiler makes position-independent executables
# by default). Its optimisation and debug flags are left out: the release
# keeps its own -O3, and the package is stripped. CMake takes a folder's
# flags as they are at the end of its scope, so these reach every target of
# the top folder (the programs, their libraries, the benchmarks), whatever
# the order; the tests' folder keeps its own.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
    find_program(LAGWELL_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${LAGWELL_DPKG_BUILDFLAGS} --get
                    ${kind}
            WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
            OUTPUT_VARIABLE LAGWELL_DEB_${kind}
            OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(LAGWELL_DEB_${kind} UNIX_COMMAND "${LAGWELL_DEB_${kind}}")
        list(FILTER LAGWELL_DEB_${kind} EXCLUDE REGEX "^-(g|O.*)$")
        list(JOIN LAGWELL_DEB_${kind} " " LAGWELL_DEB_${kind})
    endforeach()
    string(APPEND CMAKE_CXX_FLAGS_RELEASE " ${LAGWELL_DEB_CPPFLAGS} ${LAGWELL_DEB_CXXFLAGS}")
    string(APPEND CMAKE_EXE_LINKER_FLAGS_RELEASE " ${LAGWELL_DEB_LDFLAGS}")
endif()

# Manual pages. lagwell-cli(1) is made by help2man from the program's own
# --help, the one source of the flags' text, with the sections --help does
# not hold from man/lagwell-cli.h2m.in; lagwell(1) is written by hand. The
# texts both pages share (the report, the pool's size, the settings file,
# the datagrams relayed) are in man/*.man, pasted into each page when the
# build is configured.
find_program(LAGWELL_HELP2MAN help2man REQUIRED)
find_program(LAGWELL_GZIP gzip REQUIRED)
set(LAGWELL_MAN_DIR ${CMAKE_BINARY_DIR}/man)
foreach(part report pool files datagrams)
    string(TOUPPER ${part} name)
    file(READ ${CMAKE_SOURCE_DIR}/man/${part}.man LAGWELL_MAN_${name})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS man/${part}.man)
endforeach()
configure_file(man/lagwell.1.in ${LAGWELL_MAN_DIR}/lagwell.1 @ONLY)
configure_file(man/lagwell-cli.h2m.in ${LAGWELL_MAN_DIR}/lagwell-cli.h2m @ONLY)

add_custom_command(
    OUTPUT ${LAGWELL_MAN_DIR}/lagwell-cli.1
    COMMAND ${LAGWELL_HELP2MAN} --no-info --include ${LAGWELL_MAN_DIR}/lagwell-cli.h2m
            --output ${LAGWELL_MAN_DIR}/lagwell-cli.1 $<TARGET_FILE:lagwell-cli>
    DEPENDS lagwell-cli ${LAGWELL_MAN_DIR}/lagwell-cli.h2m
    COMMENT "Manual page lagwell-cli(1) from lagwell-cli --help"
    VERBATIM)
# Debian keeps manual pages compressed; -n keeps the time stamp out, so
# the same page makes the same file.
foreach(page lagwell lagwell-cli)
    add_custom_command(
        OUTPUT ${LAGWELL_MAN_DIR}/${page}.1.gz
        COMMAND ${LAGWELL_GZIP} -9 -n -f -k ${LAGWELL_MAN_DIR}/${page}.1
        DEPENDS ${LAGWELL_MAN_DIR}/${page}.1
        VERBATIM)
    list(APPEND LAGWELL_MAN_PAGES ${LAGWELL_MAN_DIR}/${page}.1.gz)
endforeach()
add_custom_target(lagwell_man ALL DEPENDS ${LAGWELL_MAN_PAGES})
install(FILES ${LAGWELL_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Bash completion, loaded by bash-completion when lagwell-cli is first
# completed.
install(FILES completion/lagwell-cli.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME lagwell-cli)

# The package's copyright (machine-readable, the Expat licence, which some
# call MIT) and its changelog, compressed as Debian keeps it. The package is
# a native one (its version has no Debian revision: this project makes it),
# so the changelog is changelog.gz, not changelog.Debian.gz.
set(LAGWELL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/lagwell)
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
    COMMAND ${LAGWELL_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/cmake/debian/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog
    VERBATIM)
add_custom_target(lagwell_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES cmake/debian/copyright ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${LAGWELL_DOC_DIR})

# The Debian package. Its dependencies are worked out from the programs'
# libraries (dpkg-shlibdeps), plus the toolkit's display plugins, which the
# window loads at run time. It has no maintainer scripts: the icon, desktop
# and manual caches are refreshed by Debian's own triggers, so removing the
# package removes every file it brought and leaves the users' settings.
set(CPACK_PACKAGE_NAME lagwell)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Marlpit-Works")  # as the settings folder spells it
set(CPACK_PACKAGE_CONTACT "Lagwell maintainers <lagwell-maintainers@marlpit-works.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "relay an SRT conversation with a set delay and drops")
set(CPACK_PACKAGE_DESCRIPTION
    "Lagwell tests SRT (Secure Reliable Transport) senders and receivers on an
impaired network. It stands between an SRT client and a remote SRT
endpoint, relays their UDP conversation both ways, holds every datagram for
a set delay (0 to 1000 ms), drops a set number per 1000 in a fixed burst
pattern, and reports traffic figures every second.

It is a desktop window (lagwell), with a live traffic graph, and a headless
twin for scripts and CI (lagwell-cli), which writes its reports as text or
JSON and draws a run's traffic graph as SVG.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
