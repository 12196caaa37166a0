# Scans the sources into a copy of the translation file and fails on any entry left unfinished:
# a text of the game's own with no translation yet, or one whose source text changed since.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
get_filename_component(name "${TS}" NAME)
set(copy "${WORK}/${name}")
file(COPY_FILE "${TS}" "${copy}")
execute_process(COMMAND "${LUPDATE}" -locations none -no-obsolete "${SOURCES}" -ts "${copy}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lupdate failed")
endif()
file(READ "${copy}" text)
string(REGEX MATCHALL "<source>[^<]*</source>[ \n]*<translation type=\"unfinished\"" unfinished "${text}")
if(unfinished)
  list(JOIN unfinished "\n" listed)
  message(FATAL_ERROR "${name} has texts without a finished translation; run 'ninja update_translations' "
                      "and translate them there:\n${listed}")
endif()
