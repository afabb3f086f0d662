# One libFuzzer target over the audio parsers, built only in the fuzz build,
# with a short bounded run as a ctest test (the fixtures are its seeds).
#   audio_fuzz_target(NAME SOURCE)
function(audio_fuzz_target name source)
  add_executable(${name}_fuzzer ${source})
  target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name}_fuzzer PRIVATE platform_audiotoolbox_file)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME fuzz.${name}
           COMMAND ${name}_fuzzer -max_total_time=10 -timeout=10 -rss_limit_mb=2048 -max_len=131072
                   ${corpus} ${CMAKE_SOURCE_DIR}/tests/fixtures/audio ${CMAKE_SOURCE_DIR}/tests/fixtures/audio/fuzz-regressions)
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 120)
endfunction()
