# Included into the mutation check's lane builds (CMAKE_PROJECT_INCLUDE): the
# subsystem libraries get a precompiled header of what most of their files
# include, so that one changed file recompiles in a fraction of the time.
include_guard(GLOBAL)

function(tarvo_lane_precompiled_headers)
  set(common <algorithm> <cmath> <cstdint> <cstdio> <cstdlib> <exception> <functional> <map> <memory> <optional>
    <set> <stdexcept> <string> <string_view> <utility> <vector>
    ${CMAKE_SOURCE_DIR}/core/strings.h ${CMAKE_SOURCE_DIR}/core/globals.h ${CMAKE_SOURCE_DIR}/core/data_modules.h
    ${CMAKE_SOURCE_DIR}/core/toolkit.h ${CMAKE_SOURCE_DIR}/core/log.h ${CMAKE_SOURCE_DIR}/core/copy/copy_engine.h
    ${CMAKE_SOURCE_DIR}/core/triggers/handlers.h ${CMAKE_SOURCE_DIR}/core/triggers/trigger_record.h)
  foreach(target tarvo_masters tarvo_globalstock tarvo_documents)
    target_precompile_headers(${target} PRIVATE ${common})
  endforeach()
  target_precompile_headers(tarvo_bees PRIVATE ${common} ${CMAKE_SOURCE_DIR}/bees/json_text.h)
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tarvo_lane_precompiled_headers)
