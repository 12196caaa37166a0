# Fails when a source under src/ or tools/ includes a header of a folder above it in the layer order
# (README, Layout):  cmake -DROOT=<checkout> -P tests/check_layers.cmake
# Includes that are not files of src/ or tools/ (Qt, the system, generated files) are not checked.
cmake_minimum_required(VERSION 3.25)

# The one table: each folder under src/ (as written after "src/"), and tools/, with the folders it
# builds on directly. It may include their headers, those of the folders they build on, and so on
# down, and its own. Every folder under src/ that holds a source must be a row here: the check
# fails on a folder it does not know, so a new library cannot slip past it.
set(layers
  "common:"
  "link:       common"
  "link/wire:"
  "link/tower: link link/wire"
  "sim:        link"
  "scores:     common"
  "report:     scores"
  "event:      scores"
  "run:        link/tower sim scores"
  "track:      sim scores common"
  "web:        scores event"
  "platform:   run track"
  "app:        platform event"
  "tools:      app web report"
)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<checkout> -P check_layers.cmake")
endif()
file(REAL_PATH "${ROOT}" ROOT)

set(folders "")
foreach(row IN LISTS layers)
  if(NOT row MATCHES "^([^: ]+):(.*)$")
    message(FATAL_ERROR "check_layers.cmake: a row of the table reads \"${row}\"")
  endif()
  set(folder "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" below)
  string(REGEX REPLACE "[ \t]+" ";" below "${below}")
  list(APPEND folders "${folder}")
  set("below_${folder}" "${below}")
endforeach()

# What each folder may include: the folders below it, followed all the way down. A folder that
# reaches itself is a circle.
foreach(folder IN LISTS folders)
  set(reach "")
  set(todo ${below_${folder}})
  while(todo)
    list(POP_FRONT todo next)
    if(NOT next IN_LIST folders)
      message(FATAL_ERROR "check_layers.cmake: ${folder} builds on ${next}, which the table does not list")
    endif()
    if(next STREQUAL folder)
      message(FATAL_ERROR "check_layers.cmake: the table has a circle through ${folder}")
    endif()
    if(NOT next IN_LIST reach)
      list(APPEND reach "${next}")
      list(APPEND todo ${below_${next}})
    endif()
  endwhile()
  set("reach_${folder}" "${reach}")
endforeach()

# The table's name of the folder that holds a file of src/ or tools/, empty for any other file.
function(folder_of path out)
  file(RELATIVE_PATH rel "${ROOT}" "${path}")
  get_filename_component(dir "${rel}" DIRECTORY)
  if(dir MATCHES "^src/(.+)$")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(dir MATCHES "^tools(/.*)?$")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources LIST_DIRECTORIES false
     "${ROOT}/src/*.h" "${ROOT}/src/*.hpp" "${ROOT}/src/*.cpp" "${ROOT}/src/*.cc"
     "${ROOT}/tools/*.h" "${ROOT}/tools/*.hpp" "${ROOT}/tools/*.cpp" "${ROOT}/tools/*.cc")
list(SORT sources)
set(faults "")
set(checked 0)
foreach(source IN LISTS sources)
  folder_of("${source}" folder)
  file(RELATIVE_PATH rel "${ROOT}" "${source}")
  if(NOT folder IN_LIST folders)
    list(APPEND faults "${rel}: its folder ${folder} is not in the table of tests/check_layers.cmake")
    continue()
  endif()
  get_filename_component(dir "${source}" DIRECTORY)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)" _ "${line}")
    set(name "${CMAKE_MATCH_2}")
    # The compiler's own order: beside the file for "", then the project's include folders.
    set(found "")
    set(candidates "${ROOT}/src/${name}" "${ROOT}/${name}")
    if(CMAKE_MATCH_1 STREQUAL "\"")
      list(PREPEND candidates "${dir}/${name}")
    endif()
    foreach(candidate IN LISTS candidates)
      if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
        file(REAL_PATH "${candidate}" found)
        break()
      endif()
    endforeach()
    if(NOT found)
      continue()  # Qt, the system, or generated in the build tree
    endif()
    folder_of("${found}" target)
    if(NOT target OR target STREQUAL folder OR target IN_LIST reach_${folder})
      continue()
    endif()
    list(APPEND faults "${rel}: ${folder} includes \"${name}\" of ${target}, which is not below it")
  endforeach()
  math(EXPR checked "${checked} + 1")
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "check_layers.cmake: no sources under ${ROOT}/src or ${ROOT}/tools")
endif()
if(faults)
  list(JOIN faults "\n  " listed)
  message(FATAL_ERROR "Includes against the layer order (README, Layout):\n  ${listed}")
endif()
message(STATUS "${checked} sources include only their own folder and the folders below it")
