# The tests that run longest, with their seconds in the sanitised build (roughly; only the order matters).
# Each runs in a process of its own (see AddTestGroups.cmake), and a CTest run that has no timings of an
# earlier run yet (a clean clone in CI) starts tests in the order of their COST, so these start first and
# the last minutes are not left to one long test on one core while the others wait. A name that no longer
# exists is ignored, so a renamed test only loses its early start. Later runs order by recorded timings.
set(tessaro_test_costs
    # The application's walk of every dialog in every language.
    "LanguageDialogTest.EveryLanguageShowsEveryDialogAndSheetWithoutGermanAndUncut" 120
    "ProjectExportEndToEnd.KilledExportsLeaveNoStagingFolderBehindTheNextExport" 32
    "Shards/SlotCopyKill.EveryKillLeavesNoCopyOrACompleteOne/0" 30
    "Shards/SlotCopyKill.EveryKillLeavesNoCopyOrACompleteOne/1" 30
    "Shards/SlotCopyKill.EveryKillLeavesNoCopyOrACompleteOne/2" 30
    "Shards/SlotCopyKill.EveryKillLeavesNoCopyOrACompleteOne/3" 30
    "CompactPackageVerification.AWrittenSetReadsBackAsItsManifest" 22
    "CompactSampleBankVerification.RefusesEveryBankThatIsNotExactlyWhatItsMappingPromises" 16
    "CompactPackageVerification.RefusesEverySetThatIsNotExactlyWhatItsManifestPromises" 13
    "TwoSourcePlan.ChangesDuringPlanningAreFound" 13
    "CompactPackageVerification.RefusesSoundsThatNeedWhatTheSetDoesNotCarry" 12
    "WholeSetExporterTest.RefusalsLeaveNeitherDestinationNorStagingFolder" 12
    "ProjectExportCoordinatorTest.AFullVolumeAnywhereInTheExportIsReportedForTheDestination" 12
    "WholeSetExporterTest.ReadBackRefusesAManifestThatDoesNotProveTheFolder" 12
    "WholeSetEndToEnd.TheExampleOpensRenamesWritesAndVerifiesASet" 11
    "PCGDraftOverlayWriterTest.RefusesAndLeavesNothingBehind" 10
    "WholeSetExporterTest.WhatTheRendererCannotWriteIsRefusedBeforeAnyFolderIsMade" 10
    "PCGMultiSourceCombiTest.TheWriterRefusesPlansAndDirectSlotsThatDoNotHold" 9
    "WholeSetReleasesTest.ReleasesOnlyPlacesTheRemainingBaseNeitherUsesNorEdits" 9
    "ProjectSamplePackage.RefusesBanksThatBreakTheRules" 9
    "EmptySetTargetTest.TheBaseCheckRefusesEveryMutatedCopy" 9
    "PCGMultiSourceProgramSlotWriterTest.SlotsChangedSincePlanningLeaveNothingBehind" 8
    "PCGProjectWriterTest.RefusesWhatNoLongerFitsThePlanAndLeavesNothingBehind" 8
    "PCGMultiSourceCombiTest.ThePlannerRefusesWhatCannotBeCopied" 8
    "SourceCapture.AFullVolumeIsReportedForTheProjectAndLeavesNoArchive" 8
    "WholeSetExporterTest.AnUneditedSetIsWrittenBackAsItsBaseWithItsFilesAndProofs" 7
    "WholeSetExporterTest.ARenamedSetListChangesItsTwoRecordsAndTheirChecksumsInOffsetOrder" 7
    "WholeSetExporterTest.ARemovedProgramIsWrittenAsASilentInitProgramAndNamedInTheReadme" 7
    "WholeSetExporterTest.ReadBackRefusesAnyFileTheManifestDoesNotAccountFor" 7
    "WholeSetExporterTest.AWrittenFolderListsItsOriginalsAndScriptsForCaptureUntilAByteChanges" 7
    "WholeSetExporterTest.CapturingTheWrittenFolderArchivesItsOriginalsAndScriptsUntilAByteChanges" 7
    "WholeSetExporterTest.AFolderOfAnotherWriterOrWithAMergeIsRefused" 7
    "Shards/ProjectCommitKill.EveryKillLeavesTheStateBeforeOrAfterTheCommit/0" 6
    "Shards/ProjectCommitKill.EveryKillLeavesTheStateBeforeOrAfterTheCommit/1" 6
    "Shards/ProjectCommitKill.EveryKillLeavesTheStateBeforeOrAfterTheCommit/2" 6
    "Shards/ProjectCommitKill.EveryKillLeavesTheStateBeforeOrAfterTheCommit/3" 6
    # The application's tests.
    "Tessaro.OpensTwoSourcesThroughTheDialogAndSwitchesBackInTheSourceMenu" 9
)

# The test suites that run longest in one process, with their seconds in the sanitised build (roughly). Each
# keeps a process of its own; a suite not named here runs packed with its neighbours, its process counting
# one per test, so a long suite among them would start among the last and keep one core busy after the
# others had finished.
set(tessaro_suite_costs
    "LibraryEditingTest" 50
    "ScreenFitTest" 40
    "WholeSetMergedExportTest" 37
    "SecondaryLibraryEditTest" 34
    "TargetTimbreOffTest" 34
    "TargetProgramCleanupTest" 34
    "LibraryEditApplyTest" 32
    "ProjectExportEndToEnd" 31
    "SetlistPanelTest" 30
    "EveryLanguage/RenderedTexts" 28
    "WholeSetMergePlanTest" 26
    "CombiEditorTest" 25
    "FocusChainTest" 25
    "LanguageTest" 24
    "WholeSetMergeVerifierTest" 24
    "WorkingWindowTest" 21
    "PortableProjectReopening" 20
    "CombiEditorWindowTest" 20
    "SingleBankSetExporter" 20
    "TargetUsageSheetTest" 19
    "SamplingModeExport" 19
    "EasyExport" 19
    "WholeSetMergeBankIdentity" 19
    "TargetProgramRemovalTest" 18
    "WholeSetExportTest" 18
    "CompactExportWriter" 17
    "EmptyTargetLibraryTest" 16
    "ProjectDocumentGolden" 16
    "PCGMultiSourceCombiTest" 16
    "LibrarySheetsTest" 16
    "EveryLanguage/LanguageCatalog" 15
    "LibraryPlacementTest" 14
    "WorkspaceWindowTest" 14
    "PCGMultiSourceProgramSlotWriterTest" 14
    "WholeSetMergeSecondary" 14
    "ProjectExportCoordinatorTest" 13
    "PCGProjectWriterTest" 13
    "ExportIssueResolution" 13
    "CombiVariantTest" 12
    "SlotInspectorPanelTest" 12
    "LibraryDeletionTest" 12
    "CommandLineTools" 12
    "LibraryNavigationTest" 12
    "AutomaticAllocationWholeSetTest" 12
    "WholeSetEndToEnd" 12
    "ProgramChangeTest" 11
    "PCGMultiSourceProgramWriterTest" 11
    "ProjectProgramReuseTests" 11
    "TargetUsageTest" 11
    "ExportExampleMessages" 11
    "WorkingSetTest" 11
    "ExportLeftovers" 11
    "ExportWindowTest" 11
    "CombiTable" 10
    "SetlistCombiCopyTest" 10
    "PCGLinkedCopyWriterTest" 10
    "ExportWorkflowTest" 10
)

# The tests that bound the program's resident memory. AddressSanitizer holds freed blocks back to catch
# late uses, and those would count as the program's memory, so these run without that quarantine; every
# other check of the sanitiser stays on.
set(tessaro_resident_memory_tests
    "ProjectStoreLoad.RefusesADeepDocumentInLittleMoreMemoryThanTheFile"
    "ProjectStoreLoad.ReadsAWideDocumentInLittleMoreMemoryThanTheFile"
    "PortableProjectReopening.VerifyReadsAWideDocumentInLittleMoreMemoryThanTheFile"
)
