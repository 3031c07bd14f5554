# What `cmake --install` puts in place: the program in bin/ (its resources are
# compiled into it) and its desktop integration and documentation under share/.
# Tests, benchmarks and the demo server are left out; the demo server installs
# only when its component is asked for (tools/demo-server/CMakeLists.txt).
if(NOT TARGET dodizi)
  return()
endif()
include(GNUInstallDirs)
set(desktop_dir ${CMAKE_SOURCE_DIR}/resources/desktop)
set(doc_dir ${CMAKE_BINARY_DIR}/desktop)

install(TARGETS dodizi RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dodizi)

# The desktop entry, the icon in the hicolor theme and the AppStream metainfo,
# all named after the application's id.
install(FILES ${desktop_dir}/${DODIZI_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT dodizi)
install(FILES ${desktop_dir}/icons/${DODIZI_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT dodizi)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${desktop_dir}/icons/${DODIZI_APP_ID}-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${DODIZI_APP_ID}.png COMPONENT dodizi)
endforeach()
configure_file(${desktop_dir}/${DODIZI_APP_ID}.metainfo.xml.in ${doc_dir}/${DODIZI_APP_ID}.metainfo.xml @ONLY)
install(FILES ${doc_dir}/${DODIZI_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT dodizi)

# The manual page and the package's documentation: copyright and changelog.
# Compressed without a time stamp in the gzip header, so that the package is
# the same at every build.
execute_process(COMMAND date -u -R -d ${DODIZI_RELEASE_DATE}
  OUTPUT_VARIABLE release_date_rfc2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${desktop_dir}/changelog.in ${doc_dir}/changelog @ONLY)
configure_file(${desktop_dir}/dodizi.1 ${doc_dir}/dodizi.1 COPYONLY)
foreach(file changelog dodizi.1)
  add_custom_command(OUTPUT ${doc_dir}/${file}.gz
    COMMAND gzip -9 -n -k -f ${doc_dir}/${file}
    DEPENDS ${doc_dir}/${file}
    VERBATIM)
endforeach()
add_custom_target(dodizi_docs DEPENDS ${doc_dir}/changelog.gz ${doc_dir}/dodizi.1.gz)
add_dependencies(dodizi dodizi_docs)
install(FILES ${doc_dir}/dodizi.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT dodizi)
install(FILES ${desktop_dir}/copyright ${doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT dodizi)
