# Installation: the program and everything it looks for beside its executable in one folder
# of its own, launchers on the PATH, a desktop entry and icons; and a Debian package of it.
set(TALLOWMERE_HOME lib/tallowmere)

install(TARGETS tallowmere tallowmere-batch RUNTIME DESTINATION ${TALLOWMERE_HOME})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/beside/ DESTINATION ${TALLOWMERE_HOME})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/skins DESTINATION ${TALLOWMERE_HOME})

# The launchers are links: the program finds its folder through its real location.
foreach(program tallowmere tallowmere-batch)
    install(CODE "
        set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
        file(MAKE_DIRECTORY \"\${bin}\")
        file(CREATE_LINK ../${TALLOWMERE_HOME}/${program} \"\${bin}/${program}\" SYMBOLIC)
        message(STATUS \"Installing: \${bin}/${program} -> ../${TALLOWMERE_HOME}/${program}\")")
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/tallowmere.desktop
        DESTINATION share/applications)
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/tallowmere-${size}.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME tallowmere.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallowmere)
set(CPACK_PACKAGE_VENDOR Brindlecove)
set(CPACK_PACKAGE_CONTACT "Brindlecove <support@brindlecove.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Apply many exact find-and-replace sets to many text files at once")
# One string with its line breaks: several strings would be joined with ";".
set(CPACK_PACKAGE_DESCRIPTION "Tallowmere applies lists of exact, case-sensitive find-and-replace\n\
pairs to many text files in one run, shows every file's new text, and saves\n\
them all in their own encodings. tallowmere-batch does the same from scripts.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_STRIP_FILES ON)
include(CPack)
