# Shared build rules: warnings, sanitizers and one-line helpers for libraries,
# tests, fuzz targets and benchmarks.

set(ZR8_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

if(ZR8_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(ZR8_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(ZR8_FUZZ)
  # Instrument everything for coverage; the fuzzer main comes from the link step.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# zr8_library(<folder> [DEPS <targets>...])
# One static library per source folder, named zr8_<folder>, built from every
# .cpp in the folder. Includes are written from the project root ("math/Round.h").
# The DEPS list is the folder's allowed dependencies: a header of any other folder
# is not on the include path through it.
function(zr8_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(target zr8_${folder})
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    target_compile_options(${target} PRIVATE ${ZR8_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
  endif()
endfunction()

# zr8_test(<name> LIBS <targets>... [QT] [GUI] [SOURCES <files>...])
# A GoogleTest program, by default from every .cpp of the current tests folder.
# QT tests get a QApplication on Qt's offscreen platform; GUI tests (window tests)
# run on the X display that scripts/test provides (Xvfb).
function(zr8_test name)
  cmake_parse_arguments(ARG "QT;GUI" "" "LIBS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${ZR8_WARNINGS})
  if(ARG_QT OR ARG_GUI)
    set(main zr8_qt_test_main)
  else()
    set(main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock ${main})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set(env "ZR8_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "ZR8_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(NOT ARG_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(ZR8_SANITIZE)
    list(APPEND env "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp"
                    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600 SKIP_RETURN_CODE 77)
endfunction()

# zr8_fuzz(<name> <source> <libs>...): one libFuzzer target; scripts/test smoke-runs
# every program listed in fuzz_targets.txt of the fuzz build.
function(zr8_fuzz name source)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  file(APPEND ${PROJECT_BINARY_DIR}/fuzz_targets.txt "${name}\n")
endfunction()

# zr8_bench(<name> <source> <libs>...): one Google Benchmark program.
function(zr8_bench name source)
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE ${ZR8_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARGN} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
