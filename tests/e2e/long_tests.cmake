# Read by ctest after the e2e tests are listed: the whole game played end to end takes minutes,
# and several times as long under the sanitizers.
set_tests_properties(
  "FullPlayTest.TheWholeListToTheRecordThenALeftGameResumedAfterRestarts"
  PROPERTIES TIMEOUT 1800)
