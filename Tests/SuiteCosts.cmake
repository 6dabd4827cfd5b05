# The suites that take longest, with about the seconds each took in the
# sanitised build on 2 cores. ctest starts the costliest entries first, so
# that on few cores the longest do not start last and run on alone; a suite
# missing here only starts in its turn.
set(suite_costs
  ApplicationProcess 150
  LargeCaptureRecognition 70
  EditorWindows 40
  ReceivingAcrossRuns 35
  Sizes/KilledBurst 30)
