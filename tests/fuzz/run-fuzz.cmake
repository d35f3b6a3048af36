# SPDX-License-Identifier: MIT
# Runs the fuzzer ${NAME} for $ENV{FUZZ_SECONDS} seconds (default 30) on a fresh copy of its
# seed corpus, so runs never grow the seeds; fails with the crash input's path on a finding.
# The fuzzer's scratch files go into ${WORK}/tmp, removed after the run however it ended.
set(seconds 30)
if(DEFINED ENV{FUZZ_SECONDS} AND NOT "$ENV{FUZZ_SECONDS}" STREQUAL "")
  set(seconds "$ENV{FUZZ_SECONDS}")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/artifacts" "${WORK}/tmp")
file(GLOB seed_files "${SEEDS}/*")
file(COPY ${seed_files} DESTINATION "${WORK}/corpus")

message(STATUS "${NAME} for ${seconds} s on ${WORK}/corpus")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "TMPDIR=${WORK}/tmp"
          "${FUZZER}" -max_total_time=${seconds} -timeout=25 -rss_limit_mb=2048 -max_len=400000
          -print_final_stats=1 "-artifact_prefix=${WORK}/artifacts/" "${WORK}/corpus"
  RESULT_VARIABLE rc)
file(REMOVE_RECURSE "${WORK}/tmp")
if(NOT rc EQUAL 0)
  file(GLOB found "${WORK}/artifacts/*")
  message(FATAL_ERROR "${NAME} failed (${rc}); reproduce with: ${FUZZER} ${found}")
endif()
