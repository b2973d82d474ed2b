# Warnings, sanitizers and the helpers every folder uses to declare its targets.

# Sanitizer builds keep assertions and debug info but optimise lightly (-O1, as the sanitizers
# recommend), so that the long simulation and replay tests run in minutes, not hours.
if(NOT MZO_SANITIZE STREQUAL "")
  add_compile_options(-O1)
endif()
if(MZO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(MZO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT MZO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "MZO_SANITIZE must be empty, 'address' or 'thread' (got '${MZO_SANITIZE}')")
endif()

# Warnings apply to our own targets only; third-party headers come in as system includes.
function(mzo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wnon-virtual-dtor -Wno-unused-parameter)
  # GCC's local-only shadow warning; Clang has no such flag (its -Wshadow also covers members).
  # Clang's -Wall warns of a two-phase init(args) beside the base's virtual init(): intended.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wshadow=local)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE -Wno-overloaded-virtual)
  endif()
  if(MZO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # Sanitizer instrumentation makes GCC's flow analysis report uninitialised reads inside the
  # standard library that cannot happen; the plain build keeps the warning.
  if(NOT MZO_SANITIZE STREQUAL "" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
endfunction()

# mzo_library(<name> ALIAS <mzo::alias> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [SHARED])
# Headers are included relative to src/, e.g. #include "platform/node.h".
function(mzo_library name)
  cmake_parse_arguments(ARG "SHARED" "ALIAS" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  mzo_warnings(${name})
  if(ARG_ALIAS)
    add_library(${ARG_ALIAS} ALIAS ${name})
  endif()
endfunction()

# mzo_test(<name> SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s])
# One executable per test folder; each test case becomes one CTest entry.
function(mzo_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  mzo_warnings(${name})
  # tests-<label>: the executables of one label, for runs of that label alone (scripts/test's
  # BUILD_TARGETS; the thread-sanitizer stage of CI builds only "tests-threads").
  foreach(label IN LISTS ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY MZO_TESTS_OF_LABEL_${label} ${name})
    set_property(GLOBAL APPEND PROPERTY MZO_TEST_LABELS ${label})
  endforeach()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  # List-valued properties do not survive gtest_discover_tests' PROPERTIES; set them from a
  # script CTest reads after the discovered tests.
  set(env "MZO_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "MZO_BUILD_DIR=${PROJECT_BINARY_DIR}"
          "SDL_AUDIODRIVER=dummy" "SDL_VIDEODRIVER=offscreen")
  set(props ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${props}
    "foreach(t IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${ARG_LABELS}\" ENVIRONMENT \"${env}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props})
endfunction()

# mzo_bench(<name> SOURCES ... LIBS ...)
function(mzo_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  mzo_warnings(${name})
endfunction()
