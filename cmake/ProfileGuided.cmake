# Profile-guided optimisation with GCC, for the Release binaries the simulator's speed figures come
# from (scripts/build-fast.sh runs both steps):
#   PELMORA_PROFILE_GENERATE=DIR  every target is built instrumented; the programs write their
#                                 profile (.gcda files) into DIR when they exit.
#   PELMORA_PROFILE_USE=DIR       every target is optimised with the profile read from DIR.
# With both empty (the default) nothing here touches the build.
set(PELMORA_PROFILE_GENERATE "" CACHE PATH "build instrumented, writing the profile into this folder")
set(PELMORA_PROFILE_USE "" CACHE PATH "optimise with the profile read from this folder")

if(PELMORA_PROFILE_GENERATE STREQUAL "" AND PELMORA_PROFILE_USE STREQUAL "")
  return()
endif()
if(NOT PELMORA_PROFILE_GENERATE STREQUAL "" AND NOT PELMORA_PROFILE_USE STREQUAL "")
  message(FATAL_ERROR "PELMORA_PROFILE_GENERATE and PELMORA_PROFILE_USE are both set: a build either "
                      "writes a profile or uses one. Configure the instrumented build and the optimised "
                      "build in two folders (scripts/build-fast.sh does).")
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT CMAKE_C_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "PELMORA_PROFILE_GENERATE and PELMORA_PROFILE_USE take GCC's profile flags; "
                      "this build uses ${CMAKE_C_COMPILER_ID} and ${CMAKE_CXX_COMPILER_ID}.")
endif()

# GCC names each .gcda file after its object's full path, so the instrumented build and the
# optimised build, in different folders, would look for different files. Taking the build folder
# off the front leaves names such as sim#CMakeFiles#pelmora_sim.dir#Simulation.cpp.gcda, the same in
# both. The compiler sees the folder without symlinks (ninja -C, cmake --build), so the prefix is
# the real path too.
file(REAL_PATH "${CMAKE_BINARY_DIR}" PELMORA_PROFILE_PREFIX)

if(NOT PELMORA_PROFILE_GENERATE STREQUAL "")
  message(STATUS "Profile: instrumented, writing to ${PELMORA_PROFILE_GENERATE}")
  # The simulator plays on one thread: plain counter updates are enough and cost the least.
  set(PELMORA_PROFILE_FLAGS -fprofile-generate=${PELMORA_PROFILE_GENERATE} -fprofile-update=single)
  add_compile_options(${PELMORA_PROFILE_FLAGS} -fprofile-prefix-path=${PELMORA_PROFILE_PREFIX})
  add_link_options(${PELMORA_PROFILE_FLAGS})
else()
  if(NOT IS_DIRECTORY "${PELMORA_PROFILE_USE}")
    message(WARNING "PELMORA_PROFILE_USE: ${PELMORA_PROFILE_USE} is not a folder yet; "
                    "the build is made without a profile until it holds one and the sources are rebuilt.")
  endif()
  message(STATUS "Profile: optimising with ${PELMORA_PROFILE_USE}")
  # Code the training games never ran is optimised as it would be without a profile, not for size.
  # A source changed since the profile was taken keeps building (also under PELMORA_WERROR): its
  # functions whose profile no longer matches, and files with none, are built without one, and
  # -fprofile-correction mends the counts around them instead of warning about calls into them.
  set(PELMORA_PROFILE_FLAGS -fprofile-use=${PELMORA_PROFILE_USE} -fprofile-partial-training -fprofile-correction)
  add_compile_options(${PELMORA_PROFILE_FLAGS} -fprofile-prefix-path=${PELMORA_PROFILE_PREFIX}
                      -Wno-missing-profile -Wno-coverage-mismatch)
  add_link_options(${PELMORA_PROFILE_FLAGS})
endif()
