# One place for the flags, includes and labels of every target.

set(KL_SOURCE_ROOT ${CMAKE_SOURCE_DIR})

# With KL_UNITY_BUILD the libraries of KL_UNITY_LIBRARIES compile their
# units in batches (one translation unit per batch), which saves parsing the
# same Qt headers again for every unit. Units of such a library must not
# repeat a name of their own: an anonymous namespace is one per batch, so a
# helper, constant or type there needs a name no other unit of the library
# gives to its own.
option(KL_UNITY_BUILD "Compile the libraries' units in batches" ON)
set(KL_UNITY_BATCH 16 CACHE STRING "Units per batch of a library")
set(KL_UNITY_LIBRARIES kl_rtl kl_ado kl_net kl_win kl_report kl_base kl_core kl_controls kl_timing
    kl_trees kl_projects kl_records kl_sync kl_reports kl_admin kl_reportgen
    CACHE STRING "The libraries built in batches when KL_UNITY_BUILD is on")

set(KL_UNITY_TESTS kl_rtl_tests kl_ado_tests kl_win_tests kl_report_tests kl_base_tests kl_core_tests
    kl_controls_tests kl_timing_tests kl_trees_tests kl_projects_tests kl_records_tests kl_sync_tests
    kl_reports_tests kl_admin_tests kl_reportgen_tests
    CACHE STRING "The test programs built in batches when KL_UNITY_BUILD is on")

# moc reads only the target's own headers, so a target's units need not wait
# until the libraries it links are built: their moc steps and compiles can
# run beside those of the libraries.
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)

# kl_batch_units(<target> <sources>...): compiles the target's units in batches.
# The X11 headers define Status, None, Bool ...: a unit that includes them, or
# includes a header of its own folder or of a sibling folder that does, stays
# on its own.
function(kl_batch_units target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KL_UNITY_BATCH})
  set(_x11_headers)
  file(GLOB _local_headers ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/../*/*.h)
  foreach(_h ${_local_headers})
    file(STRINGS ${_h} _x11 REGEX "#include <(X11|xcb)/")
    if(_x11)
      get_filename_component(_hname ${_h} NAME)
      list(APPEND _x11_headers ${_hname})
    endif()
  endforeach()
  foreach(_src ${ARGN})
    file(STRINGS ${_src} _x11 REGEX "#include <(X11|xcb)/")
    foreach(_hname ${_x11_headers})
      file(STRINGS ${_src} _via REGEX "#include \"([^\"]*/)?${_hname}\"")
      list(APPEND _x11 ${_via})
    endforeach()
    if(_x11)
      set_source_files_properties(${_src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

function(kl_set_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# kl_add_library(<name> [SOURCES files...] [DEPS targets...])
# Without SOURCES, every .cpp and .h of the current folder belongs to it,
# so that adding a unit needs no edit here.
function(kl_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  list(FILTER ARG_SOURCES INCLUDE REGEX "\\.cpp$")
  if(NOT ARG_SOURCES)
    # A folder that has no units yet.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${KL_SOURCE_ROOT} ${KL_SOURCE_ROOT}/platform)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${ARG_SOURCES} ${_headers})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  if(KL_UNITY_BUILD AND name IN_LIST KL_UNITY_LIBRARIES)
    kl_batch_units(${name} ${ARG_SOURCES})
  endif()
  kl_set_flags(${name})
  # Headers are included as "<folder>/<Unit>.h" relative to the source root
  # (platform headers relative to platform/).
  target_include_directories(${name} PUBLIC ${KL_SOURCE_ROOT} ${KL_SOURCE_ROOT}/platform)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# kl_lazy_library(<name> SONAME <file> INCLUDES <targets>... SYMBOLS <functions>...)
# The static library <name> stands for the shared library <file>: one entry
# per function, which at the first call of any of them opens the library
# (rtl/LazyLibrary) and from then on jumps to the function itself. A
# program that links it maps the library only when it first needs it. Its
# users get the include directories and options of the INCLUDES targets;
# a function missing from SYMBOLS is a link error.
function(kl_lazy_library name)
  cmake_parse_arguments(ARG "" "SONAME" "INCLUDES;SYMBOLS" ${ARGN})
  set(_t "kl_lazy_${name}_table")
  set(_s "\t.text\n")
  set(_names "")
  set(_strings "")
  set(_i 0)
  foreach(_sym ${ARG_SYMBOLS})
    math(EXPR _off "${_i} * 8")
    string(APPEND _s "\t.globl\t${_sym}\n\t.type\t${_sym}, @function\n\t.p2align\t4\n${_sym}:\n"
                     "\tmovq\t${_t}+${_off}(%rip), %r11\n\ttestq\t%r11, %r11\n\tjz\t1f\n\tjmpq\t*%r11\n"
                     "1:\tmovl\t$${_i}, %r11d\n\tjmp\t.Lfirst\n\t.size\t${_sym}, .-${_sym}\n")
    string(APPEND _strings ".Lname${_i}:\t.asciz\t\"${_sym}\"\n")
    string(APPEND _names "\t.quad\t.Lname${_i}\n")
    math(EXPR _i "${_i} + 1")
  endforeach()
  # The first call: the argument registers are kept while the library opens.
  string(APPEND _s "\t.p2align\t4\n.Lfirst:\n\tpushq\t%rbp\n\tmovq\t%rsp, %rbp\n")
  foreach(_r rdi rsi rdx rcx r8 r9 rax r11)
    string(APPEND _s "\tpushq\t%${_r}\n")
  endforeach()
  string(APPEND _s "\tsubq\t$128, %rsp\n")
  foreach(_x 0 1 2 3 4 5 6 7)
    math(EXPR _off "${_x} * 16")
    string(APPEND _s "\tmovdqu\t%xmm${_x}, ${_off}(%rsp)\n")
  endforeach()
  string(APPEND _s "\tleaq\t.Llibrary(%rip), %rdi\n\tcall\tkl_lazy_library_open@PLT\n")
  foreach(_x 0 1 2 3 4 5 6 7)
    math(EXPR _off "${_x} * 16")
    string(APPEND _s "\tmovdqu\t${_off}(%rsp), %xmm${_x}\n")
  endforeach()
  string(APPEND _s "\taddq\t$128, %rsp\n")
  foreach(_r r11 rax r9 r8 rcx rdx rsi rdi)
    string(APPEND _s "\tpopq\t%${_r}\n")
  endforeach()
  string(APPEND _s "\tpopq\t%rbp\n\tleaq\t${_t}(%rip), %r10\n\tjmpq\t*(%r10,%r11,8)\n\n"
                   "\t.section\t.rodata\n.Lsoname:\t.asciz\t\"${ARG_SONAME}\"\n${_strings}\n"
                   "\t.section\t.data.rel.ro,\"aw\"\n\t.p2align\t3\n.Lnames:\n${_names}"
                   ".Llibrary:\n\t.quad\t.Lsoname, .Lnames, ${_t}, ${_i}\n\n"
                   "\t.bss\n\t.p2align\t3\n\t.type\t${_t}, @object\n${_t}:\n\t.zero\t${_i} * 8\n"
                   "\t.size\t${_t}, ${_i} * 8\n\n\t.section\t.note.GNU-stack,\"\",@progbits\n")
  set(_file ${CMAKE_CURRENT_BINARY_DIR}/kl_lazy_${name}.S)
  file(WRITE ${_file}.new "${_s}")
  file(COPY_FILE ${_file}.new ${_file} ONLY_IF_DIFFERENT)
  add_library(kl_lazy_${name} STATIC ${_file})
  target_link_libraries(kl_lazy_${name} PUBLIC kl_rtl ${CMAKE_DL_LIBS})
  # Read here: an imported target is seen only in the folder that found it.
  foreach(_inc ${ARG_INCLUDES})
    get_target_property(_dirs ${_inc} INTERFACE_INCLUDE_DIRECTORIES)
    if(_dirs)
      target_include_directories(kl_lazy_${name} SYSTEM INTERFACE ${_dirs})
    endif()
    get_target_property(_opts ${_inc} INTERFACE_COMPILE_OPTIONS)
    if(_opts)
      target_compile_options(kl_lazy_${name} INTERFACE ${_opts})
    endif()
    get_target_property(_defs ${_inc} INTERFACE_COMPILE_DEFINITIONS)
    if(_defs)
      target_compile_definitions(kl_lazy_${name} INTERFACE ${_defs})
    endif()
  endforeach()
endfunction()

# kl_add_icons(<target>): the PNGs of resources/icons as the Qt resources
# ":/icons/<name>.png" of the library that looks them up by name.
function(kl_add_icons target)
  file(GLOB _icons CONFIGURE_DEPENDS ${KL_SOURCE_ROOT}/resources/icons/*.png)
  qt_add_resources(${target} kl_icons PREFIX /icons BASE ${KL_SOURCE_ROOT}/resources/icons FILES ${_icons})
endfunction()

# kl_add_test(<name> [SOURCES files...] [DEPS targets...] [LABELS labels...] [TIMEOUT seconds])
# One test program per folder; every .cpp of the folder unless SOURCES is given.
# Each test may run TIMEOUT seconds (300 unless given).
function(kl_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  # Test names and fixtures are global already; a batch also shares the
  # anonymous namespace, so helpers there need names of their own.
  if(KL_UNITY_BUILD AND name IN_LIST KL_UNITY_TESTS)
    kl_batch_units(${name} ${ARG_SOURCES})
  endif()
  kl_set_flags(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kl_testsupport GTest::gtest GTest::gmock)
  # gtest prints the Qt values of every test file through one set of printers.
  target_compile_options(${name} PRIVATE -include support/QtPrinters.h)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DBUS_SESSION_BUS_ADDRESS=disabled:")
endfunction()
