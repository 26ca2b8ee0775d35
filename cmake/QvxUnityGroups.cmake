# Unity batches for libraries and test programs that stay correct as files are added.
#
# Test files keep their helpers in anonymous namespaces, so two files often
# declare the same name; compiled as one unit they would clash. Each file is
# therefore scanned for the names it declares at file scope (lines starting in
# the first column, as clang-format leaves them), and a file joins a batch only
# when it shares no such name with it, comes from the same folder and already
# opens every namespace its batch opened (a using-directive reaches every later
# file of its batch, so no file may see one it did not write itself). A
# file that defines macros, includes Xlib's or has a plain enum over several
# lines is built alone.

# The file-scope names of a source, or ALONE when it must be compiled by itself.
function(qvx_file_scope_names src out)
  file(STRINGS ${src} lines REGEX "^[A-Za-z_}]")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(TEST|TEST_F|TEST_P|TYPED_TEST|INSTANTIATE_|GTEST_|BENCHMARK|public:|private:|protected:|namespace [A-Za-z_:]* *\\{|namespace *\\{|extern \"C\"|template *<|using namespace |static_assert|} *//|} *;|}$)")
      continue()
    endif()
    if(line MATCHES "^enum" AND NOT line MATCHES "^enum class" AND NOT line MATCHES ";")
      set(${out} ALONE PARENT_SCOPE)
      return()
    endif()
    if(line MATCHES "operator")
      list(APPEND names operator)
      continue()
    endif()
    # A using-declaration brings in the last part of its name.
    if(line MATCHES "^using [A-Za-z_0-9:]*::([A-Za-z_0-9]+) *;")
      list(APPEND names ${CMAKE_MATCH_1})
      continue()
    endif()
    # Template arguments may hold brackets and commas: drop them first.
    set(decl "${line}")
    while(decl MATCHES "<[^<>]*>")
      string(REGEX REPLACE "<[^<>]*>" "" decl "${decl}")
    endwhile()
    # Enumerators of a one-line plain enum are file-scope names too.
    if(decl MATCHES "^enum [A-Za-z_0-9 ]*\\{([^}]*)\\}")
      string(REGEX MATCHALL "[A-Za-z_][A-Za-z_0-9]*" enumerators "${CMAKE_MATCH_1}")
      list(APPEND names ${enumerators})
    endif()
    # The name is the last word before what follows a declarator.
    string(REGEX REPLACE "[(=;{[:,].*$" "" decl "${decl}")
    string(REGEX REPLACE "[ \t]+(final|const|override)[ \t]*$" "" decl "${decl}")
    if(decl MATCHES "([A-Za-z_][A-Za-z_0-9]*)[ \t*&]*$")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  file(STRINGS ${src} macros REGEX "^[ \t]*#[ \t]*define")
  # Xlib's headers define None, Success, Status and more as plain macros.
  file(STRINGS ${src} x11 REGEX "^[ \t]*#[ \t]*include[ \t]*<X11/")
  # A program takes from a static library only the objects it uses: code of
  # Qt's serial module keeps an object of its own, so that one with no
  # serial port links without that module.
  file(STRINGS ${src} serial REGEX "^[ \t]*#[ \t]*include[ \t]*<QSerialPort")
  if(macros OR x11 OR serial)
    set(${out} ALONE PARENT_SCOPE)
    return()
  endif()
  list(REMOVE_DUPLICATES names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Puts the .cpp sources of target into unity groups of at most size files.
function(qvx_unity_groups target size)
  get_target_property(all ${target} SOURCES)
  set(srcs ${all})
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  list(FILTER all EXCLUDE REGEX "\\.cpp$")
  # Files that open fewer namespaces come first, so that a batch begun with
  # few can take those that open more; a batch includes its files in the
  # target's order, which is set to this one.
  set(ordered "")
  foreach(src IN LISTS srcs)
    file(STRINGS ${src} usings REGEX "^using namespace ")
    list(LENGTH usings n)
    math(EXPR n "1000 + ${n}")
    list(APPEND ordered "${n}|${src}")
  endforeach()
  list(SORT ordered)
  list(TRANSFORM ordered REPLACE "^[0-9]+\\|" "")
  set(srcs ${ordered})
  set_property(TARGET ${target} PROPERTY SOURCES ${srcs} ${all})
  set(groups "")
  set(count 0)
  foreach(src IN LISTS srcs)
    qvx_file_scope_names(${src} names)
    if(names STREQUAL "ALONE")
      continue()
    endif()
    get_filename_component(dir ${src} DIRECTORY)
    file(STRINGS ${src} usings REGEX "^using namespace ")
    list(TRANSFORM usings REPLACE "^using namespace ([A-Za-z_0-9:]+).*$" "\\1")
    set(chosen "")
    foreach(g IN LISTS groups)
      if(NOT ${g}_dir STREQUAL dir OR ${g}_size GREATER_EQUAL size)
        continue()
      endif()
      set(clash FALSE)
      foreach(u IN LISTS ${g}_usings)
        if(NOT u IN_LIST usings)
          set(clash TRUE)
          break()
        endif()
      endforeach()
      foreach(n IN LISTS names)
        if(n IN_LIST ${g}_names)
          set(clash TRUE)
          break()
        endif()
      endforeach()
      if(NOT clash)
        set(chosen ${g})
        break()
      endif()
    endforeach()
    if(NOT chosen)
      math(EXPR count "${count} + 1")
      set(chosen ${target}_unity_${count})
      list(APPEND groups ${chosen})
      set(${chosen}_dir ${dir})
      set(${chosen}_size 0)
      set(${chosen}_names "")
      set(${chosen}_usings "")
    endif()
    math(EXPR ${chosen}_size "${${chosen}_size} + 1")
    list(APPEND ${chosen}_names ${names})
    list(APPEND ${chosen}_usings ${usings})
    set_source_files_properties(${src} PROPERTIES UNITY_GROUP ${chosen})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
