# The Python module moldanix for /usr/bin/python3 (or MOLDANIX_PYTHON_EXECUTABLE),
# built with Debian's pybind11 and numpy into BUILD/python.
set(MOLDANIX_PYTHON_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The interpreter the Python module is built for")
set(Python_EXECUTABLE ${MOLDANIX_PYTHON_EXECUTABLE})
find_package(Python COMPONENTS Interpreter Development.Module)
set(PYBIND11_FINDPYTHON ON)
find_package(pybind11 CONFIG QUIET)
if(NOT Python_FOUND OR NOT pybind11_FOUND)
  message(WARNING "moldanix: the Python module is not built: it needs ${MOLDANIX_PYTHON_EXECUTABLE} with its "
                  "headers and pybind11 (apt-get install python3-dev python3-pybind11 pybind11-dev python3-numpy)")
  return()
endif()
pybind11_add_module(moldanix_python MODULE ${CMAKE_CURRENT_SOURCE_DIR}/python/module.cpp)
target_link_libraries(moldanix_python PRIVATE moldanix_api)
set_target_properties(moldanix_python PROPERTIES OUTPUT_NAME moldanix
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python)
set(MOLDANIX_PYTHON_BUILT ON)
# cmake --install with -DMOLDANIX_PYTHON_INSTALL=ON: into the interpreter's site-packages.
option(MOLDANIX_PYTHON_INSTALL "Install the Python module into the interpreter's site-packages" OFF)
if(MOLDANIX_PYTHON_INSTALL)
  install(TARGETS moldanix_python LIBRARY DESTINATION ${Python_SITEARCH})
endif()
