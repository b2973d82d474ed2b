# cmake -DSOURCE_DIR=<src> -DLINKS_FILE=<links.txt> -DWORK_DIR=<scratch> -P CheckFloorsSelfTest.cmake
# The floor check on a copy of the tree: the copy passes; an upward include planted in it, an
# upward link planted in a copy of the links, and a folder without a floor each fail it.
cmake_minimum_required(VERSION 3.25)
set(check ${CMAKE_CURRENT_LIST_DIR}/CheckFloors.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(COPY ${SOURCE_DIR}/ DESTINATION ${WORK_DIR}/src)
file(COPY_FILE ${LINKS_FILE} ${WORK_DIR}/links.txt)

function(run_check label expect_ok expect_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR}/src -DLINKS_FILE=${WORK_DIR}/links.txt -P ${check}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${label}: the check failed on a sound tree:\n${err}")
  endif()
  if(NOT expect_ok)
    if(rc EQUAL 0)
      message(FATAL_ERROR "${label}: the check passed")
    endif()
    string(FIND "${err}" "${expect_text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${label}: the failure does not say \"${expect_text}\":\n${err}")
    endif()
  endif()
  message(STATUS "${label}: as expected")
endfunction()

run_check("copy of the tree" TRUE "")

# services (floor 2) includes the toolkit (floor 4).
set(victim ${WORK_DIR}/src/services/dispather.h)
file(READ ${victim} original)
file(APPEND ${victim} "\n#include \"ui/util.h\"\n")
run_check("upward include" FALSE "src/services/dispather.h (services, floor 2) includes \"ui/util.h\" (ui, floor 4)")
file(WRITE ${victim} "${original}")

# A sub-folder keeps its own floor: the celebrations (6) must not include the play scene (7).
file(MAKE_DIRECTORY ${WORK_DIR}/src/play/celebrations)
file(WRITE ${WORK_DIR}/src/play/celebrations/planted.h "#pragma once\n#include \"play/automation.h\"\n")
run_check("sub-folder floor" FALSE "src/play/celebrations/planted.h (play/celebrations, floor 6) includes \"play/automation.h\" (play, floor 7)")
file(REMOVE ${WORK_DIR}/src/play/celebrations/planted.h)

# The player data (floor 3) links the toolkit (floor 4).
file(APPEND ${WORK_DIR}/links.txt "mzo_planted data mzo_ui=ui\n")
run_check("upward link" FALSE "target mzo_planted (data, floor 3) links mzo_ui (ui, floor 4)")
file(COPY_FILE ${LINKS_FILE} ${WORK_DIR}/links.txt)

file(MAKE_DIRECTORY ${WORK_DIR}/src/casino)
run_check("folder without a floor" FALSE "src/casino/ has no floor")
file(REMOVE_RECURSE ${WORK_DIR})
