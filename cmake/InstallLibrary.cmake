# The library's installation: the public header, the static libraries of the
# API's layers (each before the layers it uses, the order pkg-config links
# them in), the CMake package and the pkg-config file.
set(MOLDANIX_API_LIBRARIES
    moldanix_api moldanix_export moldanix_report moldanix_bootstrap moldanix_run moldanix_selection
    moldanix_kernel moldanix_neat moldanix_loglinear moldanix_beta4 moldanix_postsmoothing moldanix_equating
    moldanix_control moldanix_scoredata moldanix_text moldanix_numeric)

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/include/moldanix/moldanix.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/moldanix)
install(TARGETS ${MOLDANIX_API_LIBRARIES} EXPORT moldanixTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT moldanixTargets NAMESPACE moldanix::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/moldanix)

include(CMakePackageConfigHelpers)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/moldanixConfig.cmake
     "include(CMakeFindDependencyMacro)\n"
     "find_dependency(Threads)\n"
     "include(\${CMAKE_CURRENT_LIST_DIR}/moldanixTargets.cmake)\n")
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/moldanixConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/moldanixConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/moldanixConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/moldanix)

set(_libs "")
foreach(lib IN LISTS MOLDANIX_API_LIBRARIES)
  string(APPEND _libs " -l${lib}")
endforeach()
# The prefix is the one given to cmake --install (--prefix), read when the
# file is installed.
install(CODE "
  file(WRITE \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/moldanix.pc\"
\"prefix=\${CMAKE_INSTALL_PREFIX}
includedir=\\\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}
libdir=\\\${prefix}/${CMAKE_INSTALL_LIBDIR}

Name: moldanix
Description: Observed-score equating of two test forms, in process
Version: ${PROJECT_VERSION}
Cflags: -I\\\${includedir}
Libs: -L\\\${libdir}${_libs} -pthread
\")
  message(STATUS \"Installing: \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/moldanix.pc\")
")
