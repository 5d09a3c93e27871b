# What `cmake --install` puts where (below the prefix, /usr/local unless told otherwise), and the .deb CPack makes
# of it (`make package`):
#   bin/                                   tessoval, tessoval-convert
#   lib/tessoval/                          tessoval-drawing.so, which the converter loads for lettering and SVG
#   share/applications/                    the desktop entry
#   share/icons/hicolor/*/apps/            the icon: scalable SVG and PNG sizes
#   share/metainfo/                        AppStream metainfo
#   share/man/man1/                        tessoval.1.gz, tessoval-convert.1.gz
#   share/bash-completion/completions/     completion for tessoval-convert
#   share/doc/tessoval/                    copyright (the MIT licence), changelog.gz
include(GNUInstallDirs)

set(TESSOVAL_APP_ID org.example.Tessoval)
set(TESSOVAL_DATA ${PROJECT_SOURCE_DIR}/data)

install(TARGETS tessoval tessoval-convert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Found from the converter's own place, bin/../lib/tessoval.
install(TARGETS tessoval-drawing LIBRARY DESTINATION ${TESSOVAL_MODULE_DIR})

install(FILES ${TESSOVAL_DATA}/${TESSOVAL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TESSOVAL_DATA}/${TESSOVAL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${TESSOVAL_DATA}/${TESSOVAL_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The PNG sizes are the SVG rendered (rsvg-convert -w N -h N), kept in the repository so building needs no renderer.
set(TESSOVAL_ICON_SIZES 16 22 24 32 48 64 128 256)
foreach(size IN LISTS TESSOVAL_ICON_SIZES)
  install(FILES ${TESSOVAL_DATA}/icons/${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${TESSOVAL_APP_ID}.png)
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/completion/tessoval-convert
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# Manual pages and the changelog go compressed, as man and Debian expect; -n keeps the bytes the same on every build.
set(TESSOVAL_COMPRESSED)
foreach(source man/tessoval.1 man/tessoval-convert.1 data/changelog)
  get_filename_component(name ${source} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/share/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share
                     COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/${source} > ${compressed}
                     DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND TESSOVAL_COMPRESSED ${compressed})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${TESSOVAL_COMPRESSED})
install(FILES ${CMAKE_BINARY_DIR}/share/tessoval.1.gz ${CMAKE_BINARY_DIR}/share/tessoval-convert.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/share/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${TESSOVAL_DATA}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The .deb: Qt's libraries found by dpkg-shlibdeps; the CJK font the Chinese captions need; Qt's own translations
# for the file dialogs recommended.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessoval)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tessoval developers <tessoval@example.org>")
set(CPACK_PACKAGE_VENDOR "Tessoval developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts black-and-white pictures into PCB board files")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tessoval.example.org)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-wqy-microhei)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
# The long description; CPack puts the summary above it and indents it as Debian's control file wants.
set(CPACK_PACKAGE_DESCRIPTION [=[Tessoval turns a black-and-white picture (lettering, Chinese characters in
particular, logos, marks) into a board file for a PCB program. Every
horizontal run of black pixels becomes a straight track, and so does every
vertical run of three or more, all of one width on one of twelve layers.

It writes the ASCII board file of the DOS-era Protel family, a KiCad
footprint or an SVG drawing. The package holds the desktop program
tessoval and the command-line converter tessoval-convert.]=])
include(CPack)
