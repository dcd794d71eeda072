# Run at build time: writes the version file with the commit the tree is built from (when it is a
# git checkout), and touches it only when the text changes, so a build with nothing new rebuilds
# nothing.
set(commit "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=10 HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    set(commit "")
  else()
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE dirty OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(dirty)
      string(APPEND commit "-modified")
    endif()
  endif()
endif()
set(text "// Made by the build: the version and the commit it was built from.\n#include \"platform/engine/Version.h\"\n\nnamespace pelmora {\nconst char* ProjectVersion() { return \"${VERSION}\"; }\nconst char* BuildCommit() { return \"${commit}\"; }\n}  // namespace pelmora\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
