include(${CMAKE_CURRENT_LIST_DIR}/QvxUnityGroups.cmake)

# Qt's headers are parsed once for every target compiled with the same
# flags: one target of a kind builds the precompiled header and the others
# reuse it. A kind is what changes the header's validity: the headers, and
# the optimisation level (__OPTIMIZE__ is seen by system headers).
#
# The header is built by a target of its own that links no more than the
# header needs: gcc takes a header only where each macro defined at its
# build is defined alike, and a library defines one for each Qt module.
#
# qvx_shared_pch(TARGET KIND [LINKS <libraries>] [OPTIONS <flags>] [HEADERS <headers>])
set(QVX_PCH_HEADERS <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QObject> <memory>
    <functional> <optional> <array> <algorithm>)
function(qvx_shared_pch target kind)
  cmake_parse_arguments(ARG "" "" "LINKS;OPTIONS;HEADERS" ${ARGN})
  get_property(producer GLOBAL PROPERTY QVX_PCH_${kind})
  if(NOT producer)
    set(producer qvx_pch_${kind})
    set(src ${CMAKE_BINARY_DIR}/generated/${producer}.cpp)
    if(NOT EXISTS ${src})
      file(WRITE ${src} "")
    endif()
    add_library(${producer} OBJECT ${src})
    target_link_libraries(${producer} PRIVATE ${ARG_LINKS})
    target_compile_options(${producer} PRIVATE ${ARG_OPTIONS})
    target_precompile_headers(${producer} PRIVATE ${ARG_HEADERS})
    set_target_properties(${producer} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    set_property(GLOBAL PROPERTY QVX_PCH_${kind} ${producer})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${producer})
  # A header gcc may not use is parsed again in every file, only slower: stop.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Werror=invalid-pch>)
  # Loading the header costs a second or two; a target with no class for moc
  # compiles only an empty moc file, which needs none.
  get_target_property(srcs ${target} SOURCES)
  set(moc_classes "")
  foreach(src IN LISTS srcs)
    if(src MATCHES "\\.(h|cpp)$")
      file(STRINGS ${src} moc_classes REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
      if(moc_classes)
        break()
      endif()
    endif()
  endforeach()
  if(NOT moc_classes)
    get_target_property(dir ${target} BINARY_DIR)
    set_source_files_properties(${dir}/${target}_autogen/mocs_compilation.cpp
                                TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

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
  set(kind core)
  set(options "")
  # Window code is long set-up code and thin handlers: under the sanitizers,
  # optimising it costs much of the build and gains the tests nothing.
  if(QUORVEX_SANITIZE AND name MATCHES "_ui$")
    set(kind O0)
    set(options -O0)
    target_compile_options(${name} PRIVATE ${options})
  endif()
  if(Qt6::Widgets IN_LIST ARG_LINKS)
    qvx_shared_pch(${name} library_${kind}_widgets LINKS Qt6::Widgets OPTIONS ${options}
                   HEADERS ${QVX_PCH_HEADERS} <QtWidgets/QWidget>)
  else()
    qvx_shared_pch(${name} library_${kind} LINKS Qt6::Core OPTIONS ${options}
                   HEADERS ${QVX_PCH_HEADERS})
  endif()
  # Each file repeats the inline code of the headers it shares with its
  # neighbours; compiled in batches, that code is generated once a batch.
  qvx_unity_groups(${name} 8)
  # In a batch every file is an included one, and gcc then takes a type of an
  # anonymous namespace in a local class for one declared in a header.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()
