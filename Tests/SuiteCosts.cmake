# The suites that take longest, with about the seconds each took in the
# sanitised build on 2 cores. ctest starts the costliest entries first, so
# that on few cores the longest do not start last and run on alone; a suite
# listed here also keeps a process of its own rather than share one with
# others (ListSuites.cmake), and one missing only starts in its turn.
set(suite_costs
  ApplicationProcess 150
  LargeCaptureRecognition 100
  TesseractTextRecognition 100
  EditorWindows 80
  TransferCopies 80
  LedgerDamage 80
  ScreenReaderWindows 80
  CardWindows 70
  HiddenCardWindows 65
  ExportWindows 50
  ImageAssetTest 50
  Endings/SavedScreenshotAcrossRuns 45
  EastAsianWordRecognition 45
  RelayProcess 45
  ImagePipelineTest 45
  MainWindowWindows 40
  BatchWindows 40
  ReceivingAcrossRuns 35
  MediaProbe 35
  OCRSession 35
  DecodeBound 35
  CaptureHandoff 30
  Sizes/KilledBurst 30
  ReceivingSources 30
  Recovery 30
  KillAsTheFileLands/SavedScreenshotAcrossRuns 28
  Appearances/DropDownWindows 28
  PlacedFiles 27
  AppControllerQuit 25
  ScreenshotInboxTest 25
  SettingsWindowWindows 25
  DesktopScreenshotFolder 20
  HomeWindows 20)
