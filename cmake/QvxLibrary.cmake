# One static library per folder: every source, header and form in it belongs to
# the library, so adding a file needs no edit here.
function(qvx_library name dir)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${dir}/*.cpp ${dir}/*.h ${dir}/*.ui ${dir}/*.qrc)
  add_library(${name} STATIC ${srcs})
  # Form headers are public: a window's header includes its generated form.
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated
                             ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/include)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  set_target_properties(${name} PROPERTIES AUTOUIC_SEARCH_PATHS ${dir})
  # Window code is long set-up code and thin handlers: under the sanitizers,
  # optimising it costs much of the build and gains the tests nothing.
  if(QUORVEX_SANITIZE AND name MATCHES "_ui$")
    target_compile_options(${name} PRIVATE -O0)
  endif()
  # Qt's headers, parsed once per library; a small library gains nothing.
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  list(LENGTH srcs count)
  if(count GREATER_EQUAL 4)
    set(pch <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QObject> <memory>
        <functional> <optional> <array> <algorithm>)
    if(Qt6::Widgets IN_LIST ARG_LINKS)
      list(APPEND pch <QtWidgets/QWidget>)
    endif()
    target_precompile_headers(${name} PRIVATE ${pch})
  endif()
endfunction()
