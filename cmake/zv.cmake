# Build helpers shared by every module. A module folder holds one library:
#   <name>.h / *.cpp          the library itself
#   *_test.cpp                its tests, built into <name>_test and run by ctest
#   *_testing.cpp             fakes other libraries' tests may use (<name>_testing);
#                             the product never links them

function(zv_set_global_flags)
  add_compile_options(-Wall -Wextra -fno-omit-frame-pointer)
  if(ZV_SANITIZE)
    # The sanitizer builds are the test builds: their reports and stack
    # traces need file and line, not the types and variables a debugger
    # reads, which cost more to make and to link than the rest of the code.
    # Given last, this wins over the -g of the build type.
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      add_compile_options(-gline-tables-only)
    else()
      add_compile_options(-g1)
    endif()
  else()
    add_compile_options(-g)
  endif()
  if(ZV_WERROR)
    add_compile_options(-Werror)
  endif()
  zv_use_fast_linker()
  if(ZV_SANITIZE)
    list(JOIN ZV_SANITIZE "," san)
    add_compile_options(-fsanitize=${san} -fno-sanitize-recover=all)
    if("undefined" IN_LIST ZV_SANITIZE AND NOT ZV_FUZZ)
      # A broken rule traps (src/testing/sanitizer_options.cpp says how it is
      # reported): the reporter's records, fenced by AddressSanitizer, were
      # three quarters of every object and program, and the calls that fill
      # them a quarter of the compile time.
      if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_compile_options(-fsanitize-trap=undefined)
      else()
        add_compile_options(-fsanitize-undefined-trap-on-error)
      endif()
    endif()
    add_link_options(-fsanitize=${san})
    if("address" IN_LIST ZV_SANITIZE OR "thread" IN_LIST ZV_SANITIZE)
      add_compile_options(-O1)
    endif()
    # The test build makes some three hundred programs, each with its own
    # copy of the libraries it tests, and a machine's free disk is not ours
    # to set. Their line tables are compressed, and the AddressSanitizer
    # programs are linked at a fixed address: a position-independent
    # program carries a relocation for every pointer in the sanitizer's
    # tables of globals, more than a quarter of its size.
    add_link_options(-Wl,--compress-debug-sections=zlib)
    if("address" IN_LIST ZV_SANITIZE)
      add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
    endif()
  endif()
  if(ZV_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Checks the lock annotations (base/rtl/mem/lock.h) where the compiler knows them.
    add_compile_options(-Wthread-safety)
  endif()
  # Source paths in assertion texts and reports read "base/rtl/mem/mem.cpp", and
  # the object files are the same in every checkout (which ccache relies on).
  # GCC tries the maps from the last one given, so the longer one goes last.
  # ccache (with CCACHE_BASEDIR) hands the compiler paths relative to the
  # build folder, so those are mapped too.
  file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  string(REGEX REPLACE "/$" "" rel "${rel}")
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                      -ffile-prefix-map=${rel}/=
                      -ffile-prefix-map=${PROJECT_SOURCE_DIR}/src/=
                      -ffile-prefix-map=${rel}/src/=)
  include_directories(${PROJECT_SOURCE_DIR}/src)
endfunction()

# The compiler cache, and with ZV_STEP_LOG the step launcher of
# scripts/build-cost (scripts/build-step.c, built here: it runs for every
# step, so it is a small program rather than a script).
function(zv_set_launchers)
  find_program(ZV_CCACHE ccache)
  set(launcher "")
  if(ZV_CCACHE)
    set(launcher ${ZV_CCACHE})
  endif()
  if(ZV_STEP_LOG)
    set(step_program ${CMAKE_BINARY_DIR}/build-step)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -O2 -o ${step_program} ${PROJECT_SOURCE_DIR}/scripts/build-step.c
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "scripts/build-step.c did not compile")
    endif()
    set(step ${step_program} ${ZV_STEP_LOG} --)
    set(launcher ${step} ${launcher})
    set(CMAKE_CXX_LINKER_LAUNCHER ${step} PARENT_SCOPE)
  endif()
  if(launcher)
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher} PARENT_SCOPE)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher} PARENT_SCOPE)
  endif()
endfunction()

# Links with lld (scripts/packages.txt installs it) where the compiler can:
# GNU ld spends seconds on each of the many test, fuzz and benchmark
# programs, lld a fraction of that.
function(zv_use_fast_linker)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld ZV_HAVE_LLD)
  if(ZV_HAVE_LLD)
    # One thread per link: the build runs a job per core already, and lld's
    # threads only spent a quarter more CPU on the same links.
    add_link_options(-fuse-ld=lld -Wl,--threads=1)
  else()
    message(STATUS "lld not found: linking with the default linker")
  endif()
endfunction()

# Every target of the project, folder by folder: for the passes that run once
# all of them exist.
function(_zv_all_targets out)
  set(all "")
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND all ${targets})
  endwhile()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# Links the sanitizer builds' options (src/testing/sanitizer_options.cpp)
# into every program. Called once every target exists.
function(zv_sanitizer_options)
  if(NOT TARGET zv_sanitizer_options)
    return()
  endif()
  _zv_all_targets(targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(type STREQUAL "EXECUTABLE" AND NOT imported)
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:zv_sanitizer_options>)
    endif()
  endforeach()
endfunction()

# Writes <build>/zv-library-objects.txt, the object files of every library
# of the project (static and object libraries), one line per library:
# "name<TAB>objects;...". scripts/check-symbols reads it. Called once every
# target exists.
function(zv_list_library_objects)
  _zv_all_targets(targets)
  set(content "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    # zv_test_pch makes the tests' precompiled header and holds no code.
    if((type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY") AND NOT imported
       AND NOT target STREQUAL "zv_test_pch")
      string(APPEND content "${target}\t$<TARGET_OBJECTS:${target}>\n")
    endif()
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/zv-library-objects.txt CONTENT "${content}")
endfunction()

# _zv_test_options(<out>): the options of a test's own code (below).
function(_zv_test_options out)
  set(options "")
  if(ZV_SANITIZE)
    # Nor does AddressSanitizer fence the globals of a test's own code: they
    # are mostly the texts of its checks, and their fences and the tables
    # that describe them were half of every test program.
    set(options -O0)
    if("address" IN_LIST ZV_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      list(APPEND options --param=asan-globals=0)
    endif()
  endif()
  set(${out} ${options} PARENT_SCOPE)
endfunction()

# A test's own code is compiled without optimisation in the sanitizer builds.
# It mostly calls into the libraries, which keep theirs (and are what the
# sanitizers watch), while optimising the expansions of the test macros is
# most of the cost of compiling a test. Called once every target exists, it
# finds the tests by their file names (*_test.cpp), however they were
# declared.
function(zv_tune_test_sources)
  if(NOT ZV_SANITIZE)
    return()
  endif()
  _zv_test_options(options)
  _zv_all_targets(targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(tests "")
    foreach(source IN LISTS sources)
      if(source MATCHES "_test\\.cpp$")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
        list(APPEND tests ${source})
      endif()
    endforeach()
    if(tests)
      set_source_files_properties(${tests} TARGET_DIRECTORY ${target}
                                  PROPERTIES COMPILE_OPTIONS "${options}")
    endif()
  endforeach()
endfunction()

# Test files start from one precompiled header: the test framework and the
# standard headers it pulls were a third of compiling a test batch, parsed
# anew in every one. src/testing builds the header once (zv_test_pch) with the
# options of a test's own code (zv_tune_test_sources); every program's test
# files reuse it. A source with other options (a program's helper files,
# compiled as the libraries are) could not use it, and GCC would warn
# (-Winvalid-pch, an error with ZV_WERROR), so only the test files take it,
# and not a test file that defines a macro before its first include: it
# chooses what the headers it includes declare. Called once every target
# exists. The compiler cache needs CCACHE_SLOPPINESS (scripts/env.sh) to
# cache a file that uses the header. GCC only: clang refuses a precompiled
# header whose source is newer than it, and the header CMake writes in each
# checkout would be newer than one the cache made in another.
option(ZV_TEST_PCH "Test files use one precompiled header of the test framework (GCC)" ON)

function(zv_test_precompiled_headers)
  if(NOT TARGET zv_test_pch)
    return()
  endif()
  _zv_test_options(options)
  target_compile_options(zv_test_pch PRIVATE ${options})
  _zv_all_targets(targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(imported OR NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(tests "")
    set(others "")
    foreach(source IN LISTS sources)
      if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx|c)$")
        continue()
      endif()
      get_source_file_property(included ${source} TARGET_DIRECTORY ${target} HEADER_FILE_ONLY)
      if(included)
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
      set(directives "")
      if(source MATCHES "_test\\.cpp$" AND EXISTS ${source})
        file(STRINGS ${source} directives REGEX "^#(define|undef|include)" LIMIT_COUNT 1)
      endif()
      if(source MATCHES "_test\\.cpp$" AND NOT directives MATCHES "^#(define|undef)")
        list(APPEND tests ${source})
      else()
        list(APPEND others ${source})
      endif()
    endforeach()
    if(NOT tests)
      continue()
    endif()
    target_precompile_headers(${target} REUSE_FROM zv_test_pch)
    if(others)
      set_source_files_properties(${others} TARGET_DIRECTORY ${target}
                                  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# Adds every folder below the given roots that has a CMakeLists.txt, in a
# stable order. Target references across folders resolve at generate time,
# so the order does not matter to CMake.
function(zv_add_all_subdirectories)
  foreach(root IN LISTS ARGN)
    file(GLOB_RECURSE lists RELATIVE ${PROJECT_SOURCE_DIR}
         ${PROJECT_SOURCE_DIR}/${root}/CMakeLists.txt)
    list(SORT lists)
    foreach(list IN LISTS lists)
      get_filename_component(dir ${list} DIRECTORY)
      add_subdirectory(${dir})
    endforeach()
  endforeach()
endfunction()

# Test programs compile their files in batches: every test file includes the
# test framework and much of its library, and parsing those and generating
# their inline code once per file was most of the cost of a test build. A
# batch includes its files by their path below src/, so that it reads the same
# in every checkout (the compiler cache relies on that) and __FILE__ is what
# it was. The files of a batch share one translation unit: the helpers in
# their anonymous namespaces need names of their own. ZV_TEST_BATCH=1 builds
# each file alone. A file that cannot share a unit has the source property
# ZV_TEST_ALONE, set where it is declared (zv_module's ALONE sets it):
#   set_source_files_properties(x_test.cpp PROPERTIES ZV_TEST_ALONE ON)
set(ZV_TEST_BATCH 32 CACHE STRING "Test files compiled together as one unit (1: each file alone)")

# zv_test_batches(<out-var> <target> files...) sets <out-var> to the sources
# that build <target>: the generated batches, the files that are compiled
# alone, and the batched files themselves as sources that are not compiled
# (so that editors still list them).
function(zv_test_batches out target)
  _zv_test_units(units files ${target} ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR} ${ARGN})
  set_source_files_properties(${files} PROPERTIES HEADER_FILE_ONLY ON)
  set(${out} ${units} ${files} PARENT_SCOPE)
endfunction()

# _zv_test_units(<units-var> <batched-var> <target> <binary-dir> <source-dir> files...)
# writes the batches of <target>'s test files into <binary-dir> and sets
# <units-var> to what is compiled (the batches and the files compiled alone)
# and <batched-var> to the files the batches include, which the caller marks
# as not compiled (HEADER_FILE_ONLY). <source-dir> is the folder whose
# CMakeLists.txt declared the files (their ZV_TEST_ALONE).
function(_zv_test_units units_out batched_out target bindir srcdir)
  _zv_units(units batched ${target} ${target}_batch _test.cpp "${ZV_TEST_BATCH}" "zv_test_batches" "ZV_TEST_ALONE;ZV_ALONE"
            ${bindir} ${srcdir} ${ARGN})
  set(${units_out} ${units} PARENT_SCOPE)
  set(${batched_out} ${batched} PARENT_SCOPE)
endfunction()

# _zv_units(<units-var> <batched-var> <target> <prefix> <suffix> <size> <maker> <properties>
#           <binary-dir> <source-dir> files...)
# groups the files into units of up to <size> files, <binary-dir>/<prefix>N<suffix>
# each (their first line names <maker>), and sets <units-var> and
# <batched-var> as _zv_test_units says. A file is compiled alone when one of
# the source <properties> is set in <source-dir>, when it is not there to be
# read, or when it defines a macro before its first include (to choose what
# a library's headers declare).
function(_zv_units units_out batched_out target prefix suffix size maker properties bindir srcdir)
  set(files "")
  set(alone "")
  foreach(file IN LISTS ARGN)
    set(own FALSE)
    foreach(property IN LISTS properties)
      get_source_file_property(value ${file} DIRECTORY ${srcdir} ${property})
      if(value AND NOT value STREQUAL "NOTFOUND")
        set(own TRUE)
      endif()
    endforeach()
    set(directives "")
    if(NOT own AND EXISTS ${file})
      file(STRINGS ${file} directives REGEX "^#(define|undef|include)" LIMIT_COUNT 1)
    else()
      set(own TRUE)
    endif()
    if(own OR directives MATCHES "^#(define|undef)")
      list(APPEND alone ${file})
    else()
      list(APPEND files ${file})
    endif()
  endforeach()
  list(LENGTH files count)
  if(size LESS 2 OR count LESS 2)
    set(${units_out} ${files} ${alone} PARENT_SCOPE)
    set(${batched_out} "" PARENT_SCOPE)
    return()
  endif()
  list(SORT files)
  # Batches of even size, so that none is left with one file.
  math(EXPR batches "(${count} + ${size} - 1) / ${size}")
  set(units "")
  set(index 0)
  while(index LESS batches)
    math(EXPR first "${index} * ${count} / ${batches}")
    math(EXPR last "(${index} + 1) * ${count} / ${batches} - 1")
    set(content "// Generated by ${maker} (cmake/zv.cmake): one unit of ${target}.\n")
    foreach(at RANGE ${first} ${last})
      list(GET files ${at} file)
      # A file outside src/ (tools/) is found as ../tools/...: its absolute
      # path would differ from checkout to checkout.
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${file})
      string(APPEND content "#include \"${rel}\"\n")
    endforeach()
    set(unit ${bindir}/${prefix}${index}${suffix})
    # Written only when it changes, or every configure would rebuild it.
    set(old "")
    if(EXISTS ${unit})
      file(READ ${unit} old)
    endif()
    if(NOT old STREQUAL content)
      file(WRITE ${unit} "${content}")
    endif()
    list(APPEND units ${unit})
    math(EXPR index "${index} + 1")
  endwhile()
  set(${units_out} ${units} ${alone} PARENT_SCOPE)
  set(${batched_out} ${files} PARENT_SCOPE)
endfunction()

# Libraries compile their files in units too, for the same reason: a
# library file is mostly the standard and project headers it includes (three
# fifths of its compile time went on parsing them), and the files of one
# library include much the same. ZV_LIB_BATCH=1 builds each file alone. The
# files of a unit share their anonymous namespaces and file-scope statics: a
# file whose helpers clash with another's, or whose helpers should not be
# seen by the others, has the source property ZV_ALONE, set where its
# library is declared (zv_module's ALONE sets it):
#   set_source_files_properties(x.cpp PROPERTIES ZV_ALONE ON)
# A file with compile settings of its own (options, definitions) is compiled
# alone, as is a file the build generates. With units, a program that needs
# one file of a static library links its whole unit: a library's declared
# dependencies cover all its files, a program links one of a library and its
# stand-in (never both), and what a program does may not hang on which
# files it happens to link (a static initialiser whose registration must not
# reach every program that links its file is an explicit call instead, as
# the event slot's is).
set(ZV_LIB_BATCH 16 CACHE STRING "Library files compiled together as one unit (1: each file alone)")

# Called once every target exists: the units of every static and object
# library of the project. A file in two targets (two libraries, or a library
# and a program) is compiled in each, alone.
function(zv_batch_libraries)
  if(ZV_LIB_BATCH GREATER 1)
    _zv_batch_targets(LIBRARIES)
  endif()
endfunction()

# Test programs declared with add_executable rather than zv_module (a folder
# with several libraries, or several test programs) compile their test files
# in batches too. Called once every target exists, it batches the *_test.cpp
# files of every program that has two or more and compiles none of them in
# another program.
function(zv_batch_test_programs)
  if(ZV_TEST_BATCH GREATER 1)
    _zv_batch_targets(TESTS)
  endif()
endfunction()

# _zv_batch_targets(LIBRARIES|TESTS): the walk both of the above make. It
# takes each target's files of the kind (a library's .cpp files, a program's
# test files not batched already), leaves out the files that more than one
# target compiles (each keeps compiling its own copy), and has every library
# (or program) with two or more files left compile them in units.
function(_zv_batch_targets kind)
  set(batching "")
  set(seen "")
  _zv_all_targets(targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(imported OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    if(kind STREQUAL "TESTS" AND NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    if(NOT sources)
      continue()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(files "")
    foreach(source IN LISTS sources)
      if(kind STREQUAL "LIBRARIES")
        if(source MATCHES "\\$<" OR NOT source MATCHES "\\.cpp$")
          continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
      else()
        if(NOT source MATCHES "_test\\.cpp$" OR source MATCHES "_batch[0-9]+_test\\.cpp$")
          continue()
        endif()
        # zv_module's batched files are in the list already, not compiled,
        # and a file the build generates is not there yet to be read.
        get_source_file_property(included ${source} TARGET_DIRECTORY ${target} HEADER_FILE_ONLY)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
        if(included OR NOT EXISTS ${source})
          continue()
        endif()
      endif()
      list(APPEND files ${source})
      list(APPEND seen ${source})
    endforeach()
    list(LENGTH files count)
    if(count GREATER 1 AND (kind STREQUAL "TESTS" OR type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY"))
      list(APPEND batching ${target})
      set(files_of_${target} ${files})
    endif()
  endforeach()
  # The files seen more than once are the sorted list's neighbours that are
  # equal.
  list(SORT seen)
  set(shared "")
  set(previous "")
  foreach(file IN LISTS seen)
    if(file STREQUAL previous)
      list(APPEND shared ${file})
    endif()
    set(previous ${file})
  endforeach()
  foreach(target IN LISTS batching)
    set(files ${files_of_${target}})
    if(shared)
      list(REMOVE_ITEM files ${shared})
    endif()
    get_target_property(bindir ${target} BINARY_DIR)
    get_target_property(source_dir ${target} SOURCE_DIR)
    if(kind STREQUAL "LIBRARIES")
      _zv_units(units batched ${target} ${target}_unit .cpp ${ZV_LIB_BATCH} "zv_batch_libraries"
                "ZV_ALONE;ZV_TEST_ALONE;COMPILE_OPTIONS;COMPILE_DEFINITIONS;COMPILE_FLAGS;INCLUDE_DIRECTORIES;GENERATED"
                ${bindir} ${source_dir} ${files})
    else()
      _zv_test_units(units batched ${target} ${bindir} ${source_dir} ${files})
    endif()
    if(NOT batched)
      continue()
    endif()
    set_source_files_properties(${batched} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    list(REMOVE_ITEM units ${files})
    if(kind STREQUAL "LIBRARIES")
      # GCC warns of a class with a member of a type from an anonymous
      # namespace when the class is defined in an included file: meant for
      # headers, where each file that includes it gets a class of its own.
      # Here the included files are the sources, each included once.
      set(generated ${units})
      list(FILTER generated INCLUDE REGEX "_unit[0-9]+\\.cpp$")
      set_source_files_properties(${generated} TARGET_DIRECTORY ${target} PROPERTIES
                                  COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
    endif()
    target_sources(${target} PRIVATE ${units})
  endforeach()
endfunction()

# _zv_add_test(<out> <test> <program>) adds the test that runs <program>, with its
# own temporary folder and its place in the order; <out> lists the names.
# A test named in ZV_SHARDED_TESTS (CMakeLists.txt) becomes ZV_TEST_SHARDS
# tests <test>.1 … <test>.N, each running its share of the program's cases:
# the programs that start other programs case after case otherwise hold a
# whole run waiting on one core while the others are idle.
function(_zv_add_test out test program)
  set(env "ZV_TEST_TMP=${CMAKE_BINARY_DIR}/tmp")
  if(NOT test IN_LIST ZV_SHARDED_TESTS OR ZV_TEST_SHARDS LESS 2)
    add_test(NAME ${test} COMMAND ${program})
    zv_test_order(${test} ${test})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env}")
    set(${out} ${test} PARENT_SCOPE)
    return()
  endif()
  set(names "")
  foreach(shard RANGE 1 ${ZV_TEST_SHARDS})
    math(EXPR index "${shard} - 1")
    add_test(NAME ${test}.${shard} COMMAND ${program})
    zv_test_order(${test}.${shard} ${test})
    set_tests_properties(${test}.${shard} PROPERTIES ENVIRONMENT
                         "${env};GTEST_TOTAL_SHARDS=${ZV_TEST_SHARDS};GTEST_SHARD_INDEX=${index}")
    list(APPEND names ${test}.${shard})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# The tests named in ZV_SLOW_TESTS (CMakeLists.txt), slowest first, start
# before the others: a fresh build folder has no record of the tests' times,
# and on two cores a long test started last keeps the run waiting on it alone.
# zv_test_order(<test> [<listed-as>]): a shard takes its whole test's place.
function(zv_test_order test)
  set(listed ${test})
  if(ARGC GREATER 1)
    set(listed ${ARGV1})
  endif()
  list(FIND ZV_SLOW_TESTS ${listed} at)
  if(at GREATER_EQUAL 0)
    list(LENGTH ZV_SLOW_TESTS count)
    math(EXPR cost "1000 * (${count} - ${at})")
    set_tests_properties(${test} PROPERTIES COST ${cost})
  endif()
endfunction()

# zv_module(<name> [OBJECT] [DEPS libs...] [TEST_DEPS libs...] [TESTING_DEPS libs...]
#           [ALONE test files...])
# OBJECT is for libraries that register tables from static initialisers: a
# static archive would let the linker drop them. ALONE names files (tests or
# the library's own) that are compiled on their own rather than in a unit
# with others (ZV_TEST_ALONE and ZV_ALONE above).
function(zv_module name)
  cmake_parse_arguments(M "OBJECT" "" "DEPS;TEST_DEPS;TESTING_DEPS;ALONE" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(lib_src "")
  set(test_src "")
  set(testing_src "")
  foreach(f IN LISTS all)
    if(f MATCHES "_test\\.cpp$")
      list(APPEND test_src ${f})
    elseif(f MATCHES "_testing\\.cpp$")
      list(APPEND testing_src ${f})
    else()
      list(APPEND lib_src ${f})
    endif()
  endforeach()

  if(M_OBJECT)
    add_library(${name} OBJECT ${lib_src})
  else()
    add_library(${name} STATIC ${lib_src})
  endif()
  target_link_libraries(${name} PUBLIC ${M_DEPS} Threads::Threads)

  if(testing_src)
    add_library(${name}_testing STATIC ${testing_src})
    target_link_libraries(${name}_testing PUBLIC ${name} ${M_TESTING_DEPS})
  endif()

  if(M_ALONE)
    set_source_files_properties(${M_ALONE} PROPERTIES ZV_TEST_ALONE ON)
  endif()
  if(test_src)
    zv_test_batches(test_units ${name}_test ${test_src})
    add_executable(${name}_test ${test_units})
    target_link_libraries(${name}_test PRIVATE ${name} ${M_TEST_DEPS} zv_test_main)
    if(testing_src)
      target_link_libraries(${name}_test PRIVATE ${name}_testing)
    endif()
    _zv_add_test(tests ${name} ${name}_test)
    if(name IN_LIST ZV_THREADED_LIBRARIES)
      set_tests_properties(${tests} PROPERTIES LABELS threaded)
      add_dependencies(threaded_tests ${name}_test)
    endif()
  endif()
endfunction()

# zv_group(<name> DEPS libs... [TESTING_DEPS libs...]) names the libraries of
# a folder's sub-folders as one: <name> links them all, and <name>_testing
# (when TESTING_DEPS is given) their fakes. It builds nothing of its own.
function(zv_group name)
  cmake_parse_arguments(G "" "" "DEPS;TESTING_DEPS" ${ARGN})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${G_DEPS})
  if(G_TESTING_DEPS)
    add_library(${name}_testing INTERFACE)
    target_link_libraries(${name}_testing INTERFACE ${name} ${G_TESTING_DEPS})
  endif()
endfunction()

# zv_public_headers(headers...) lists the headers of the folder's module that
# other modules may include (scripts/check-layers holds every include to it);
# a module without the list has every header public.
function(zv_public_headers)
  foreach(header IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "zv_public_headers: no ${header} in ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
  endforeach()
endfunction()

# zv_program(<name> SOURCES files... DEPS libs...)
function(zv_program name)
  cmake_parse_arguments(P "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_DEPS} Threads::Threads)
endfunction()

# zv_fuzz(<name> SOURCES files... DEPS libs... [CORPUS dir])
# Under the fuzz preset the target links libFuzzer; in every other build it
# links a driver that replays the seed corpus, which ctest runs.
function(zv_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_DEPS} Threads::Threads)
  if(NOT F_CORPUS)
    set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  endif()
  if(ZV_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${name} PRIVATE zv_fuzz_replay)
  endif()
  if(ZV_FUZZ)
    # -runs=0 only replays the seeds; the long runs are started by hand.
    add_test(NAME ${name} COMMAND ${name} -runs=0 ${F_CORPUS})
  else()
    add_test(NAME ${name} COMMAND ${name} ${F_CORPUS})
  endif()
endfunction()

# zv_bench(<name> SOURCES files... DEPS libs...) builds bin/bench_<name>.
function(zv_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT benchmark_FOUND)
    message(STATUS "Google Benchmark not found: bench_${name} is not built")
    return()
  endif()
  add_executable(bench_${name} ${B_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${B_DEPS} zv_bench_support benchmark::benchmark Threads::Threads)
endfunction()

# zv_tool_test(<tool> SOURCES files... [DEPS libs...]) builds <tool>_tool_test,
# which runs the tool as a separate process: ZV_TOOL is the tool's path.
function(zv_tool_test tool)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${tool}_tool_test ${T_SOURCES})
  target_link_libraries(${tool}_tool_test PRIVATE ${T_DEPS} zv_test_main)
  target_compile_definitions(${tool}_tool_test PRIVATE ZV_TOOL="$<TARGET_FILE:${tool}>")
  add_dependencies(${tool}_tool_test ${tool})
  _zv_add_test(tests tool_${tool} ${tool}_tool_test)
endfunction()
