// The program's string table: every text a user sees, looked up by number, so
// that a language add-on can translate it. The built-in texts are English; an
// add-on's texts, once installed with SetOverlay, take precedence.
//
// A number that neither the overlay nor the built-in table knows gives "".
// Lookups are thread-safe once start-up has installed the overlay; SetOverlay
// must be called before any other thread uses the table.
#ifndef PLK_APP_STRING_TABLE_H_
#define PLK_APP_STRING_TABLE_H_

#include <map>
#include <string>
#include <string_view>

namespace plk {

// Numbers of the texts the engine and the actions send.
namespace ids {
// The number, not the name, ties a text to its translations: an add-on's overlay is a map keyed by
// these values. Renaming a constant is harmless to an installed overlay, but renumbering one makes
// its old translation appear under whatever text takes the old number. The values are all distinct
// and have gaps between them, and a new text needs a number that no other constant here uses.
inline constexpr int kAddMailboxSummary = 120;
inline constexpr int kPleaseWait = 122;
inline constexpr int kCleanup = 124;
inline constexpr int kComplete = 125;
inline constexpr int kMovingTempFile = 127;
inline constexpr int kLinesCorrected = 128;
inline constexpr int kCannotLoadZones = 133;
inline constexpr int kDuplicatesFiltered = 139;
inline constexpr int kNothingToSort = 141;
inline constexpr int kEmptyDonorFile = 142;
inline constexpr int kEmptyFile = 144;
inline constexpr int kEmptySourceFile = 145;
inline constexpr int kLinesExcluded = 148;
inline constexpr int kFilterSummary = 158;
inline constexpr int kInvalidSourceLinesSkipped = 161;
inline constexpr int kInvalidRegex = 163;
inline constexpr int kLinesSaved = 167;
// Three names here are easy to mix up: this one (168), kSavedErrorsNotSaved (190) and
// kSavedErrorsSavedAsIs (213). All are plain ints, so the compiler accepts one in place of
// another.
inline constexpr int kSavedWithErrorsAsIs = 168;
inline constexpr int kSavedAndSkipped = 169;
inline constexpr int kLinesProcessed = 170;
inline constexpr int kOutputFileClosed = 184;
inline constexpr int kOutputFileCreated = 185;
inline constexpr int kNothingExcluded = 186;
inline constexpr int kOperationAborted = 189;
inline constexpr int kSavedErrorsNotSaved = 190;
inline constexpr int kNoNewNames = 192;
inline constexpr int kProcessingSecondFile = 204;
// Separate from kProcessingSourceFileStatus (233). Lookup goes by number alone, so an overlay that
// translates 205 leaves 233 in its built-in wording until it has an entry for that too.
inline constexpr int kProcessingSourceFile = 205;
inline constexpr int kEmailsBecameRich = 211;
inline constexpr int kSavedErrorsSavedAsIs = 213;
inline constexpr int kSavingToTempFile = 214;
inline constexpr int kSorting = 215;
inline constexpr int kSortingDone = 216;
inline constexpr int kLoadingSourceFile = 232;
inline constexpr int kProcessingSourceFileStatus = 233;
inline constexpr int kSavingResultFile = 234;
inline constexpr int kTempFileCreated = 237;
inline constexpr int kCannotMoveTempFile = 238;
inline constexpr int kOutputFilesCreated = 239;
inline constexpr int kTotalTime = 240;
inline constexpr int kCannotCreateOutputFile = 241;
inline constexpr int kCannotCreateTempFile = 242;
inline constexpr int kCannotOpenDonorFile = 243;
inline constexpr int kCannotOpenSecondFile = 245;
inline constexpr int kCannotOpenSourceFile = 246;
inline constexpr int kCannotLoadKnownDomains = 273;
inline constexpr int kNoKnownDomains = 274;
// This name and the next differ only in word order, but 280 and 281 are two texts. Passing the
// wrong one to LoadText compiles and simply shows the other message.
inline constexpr int kLoadingCacheFile = 280;
inline constexpr int kLoadingFileCache = 281;
inline constexpr int kCacheLoadTime = 283;
inline constexpr int kCachedElementsLoaded = 284;
// The kDetail numbers from 286 to 292 are consecutive, but kDetailNoMail (386) and kDetailTypo
// (534) lie far outside that run. Code that tests for a range of 286 to 292 would therefore miss
// those two, so compare with the constants instead.
inline constexpr int kDetailInvalid = 286;
inline constexpr int kDetailDuplicate = 287;
inline constexpr int kDetailSource = 288;
inline constexpr int kDetailNew = 289;
inline constexpr int kDetailExcluded = 290;
inline constexpr int kDetailFiltered = 291;
inline constexpr int kDetailChanged = 292;
inline constexpr int kProcessingFileRate = 293;
inline constexpr int kLoadTime = 294;
inline constexpr int kTotalLoaded = 295;
inline constexpr int kSortTime = 296;
inline constexpr int kSavingFileRate = 297;
inline constexpr int kCannotOpenFileForCache = 298;
inline constexpr int kHashesLoaded = 299;
inline constexpr int kCachingFile = 300;
inline constexpr int kCachingFileNamed = 301;
inline constexpr int kCachingFileRate = 302;
inline constexpr int kSaveCacheTime = 303;
inline constexpr int kCheckingCacheFile = 304;
inline constexpr int kProcessTime = 305;
inline constexpr int kSaveTime = 306;
// Texts of this program's own that the original table lacked.
inline constexpr int kCannotWriteFile = 320;
inline constexpr int kFileChanged = 321;
inline constexpr int kCannotWriteCache = 322;
inline constexpr int kCannotReadLineAt = 323;
inline constexpr int kCannotReadFile = 324;
inline constexpr int kResultsKeptIn = 325;
inline constexpr int kCharactersReplaced = 326;
inline constexpr int kCacheDamaged = 328;
inline constexpr int kSplitParamTooSmall = 329;
inline constexpr int kListTooLargeToSort = 330;
inline constexpr int kSplitNamesExample = 331;
inline constexpr int kStoppedByUser = 335;
inline constexpr int kStaleTempFileRemoved = 340;
inline constexpr int kExpressionTooComplex = 350;
inline constexpr int kExpressionTooCostlyKept = 352;
inline constexpr int kExpressionGivenUpTooOften = 353;
inline constexpr int kMailDomainSummary = 380;
inline constexpr int kInvalidDnsServer = 381;
inline constexpr int kCannotStartResolver = 382;
inline constexpr int kCheckingMailDomains = 383;
inline constexpr int kMailDomainCacheDamaged = 384;
inline constexpr int kDetailNoMail = 386;
// The kReason texts run from 387 to 390, directly after kDetailNoMail (386) and directly before
// kMailDomainCounts (391), so the run cannot grow in place; a further reason needs a number from
// elsewhere.
inline constexpr int kReasonNoSuchDomain = 387;
inline constexpr int kReasonNullMx = 388;
inline constexpr int kReasonNoMailRecords = 389;
inline constexpr int kReasonFromCache = 390;
inline constexpr int kMailDomainCounts = 391;
inline constexpr int kDnsServersAsked = 392;
inline constexpr int kNoDnsServerConfigured = 393;
inline constexpr int kDnsNotAnswering = 394;
inline constexpr int kMailDomainCacheUnsafe = 395;
inline constexpr int kDnsSettingsTitle = 396;
inline constexpr int kDnsServersLabel = 397;
inline constexpr int kDnsTimeoutLabel = 398;
inline constexpr int kDnsTriesLabel = 399;
inline constexpr int kDnsSystemResolvers = 400;
inline constexpr int kDnsSettingsButton = 401;
// WithSystemReason formats this text with two arguments, first the opening line of the message and
// then the system's reason. An overlay's version has to accept both in that order, or each message
// that reports a failed system call through that function is affected.
inline constexpr int kWithSystemReason = 430;
inline constexpr int kCannotWriteToFile = 431;
inline constexpr int kCannotWriteInFolder = 432;
inline constexpr int kForeignLinkRefused = 433;
inline constexpr int kCopyingStreamedList = 440;
inline constexpr int kStreamedSourceInPlace = 441;
inline constexpr int kListNotCachedOverBudget = 455;
inline constexpr int kCannotWriteSpillFile = 456;
inline constexpr int kSpillingList = 457;
inline constexpr int kMergingSpillFiles = 458;
inline constexpr int kCannotWriteSortFile = 470;
inline constexpr int kCannotReadSortFile = 471;
inline constexpr int kSortFolderFull = 472;
inline constexpr int kNotEnoughMemory = 490;
inline constexpr int kNotEnoughMemoryAdvice = 491;
inline constexpr int kSplitParamNotANumber = 500;
// The three kinds of text named CheckBox (530 to 532) have partners named Line exactly five higher
// (535 to 537), in the same order: 531 goes with 536, for example. The numbers between and after
// them, 533, 534, 538 and 539, belong to other texts, so the pairing does not extend beyond these
// three.
inline constexpr int kDeobfuscateCheckBox = 530;
inline constexpr int kFixTyposCheckBox = 531;
inline constexpr int kTypoMailCheckBox = 532;
inline constexpr int kEditMailDomainsButton = 533;
inline constexpr int kDetailTypo = 534;
inline constexpr int kDeobfuscateLine = 535;
inline constexpr int kFixTyposLine = 536;
inline constexpr int kTypoMailLine = 537;
inline constexpr int kCannotLoadMailDomains = 538;
inline constexpr int kNoMailDomains = 539;
// The list report in the progress window; texts of several parts separate
// them with "|".
inline constexpr int kReportWindowTitle = 590;
// In a text of several parts the "|" is structure, not wording. A translation that adds or drops
// one changes how many parts the text splits into, and one that reorders the parts moves each
// label to another place.
inline constexpr int kReportSummaryLabels = 591;
inline constexpr int kReportSections = 592;
inline constexpr int kReportKinds = 593;
inline constexpr int kReportColumns = 594;
inline constexpr int kReportSaveHtml = 595;
inline constexpr int kReportSaveCsv = 596;
inline constexpr int kReportHtmlFilter = 597;
inline constexpr int kReportCsvFilter = 598;
inline constexpr int kReportSaveFailed = 599;
// The numbering steps back here, from 599 to 550, and then runs without a gap to 589. Together
// with 590 to 599 above, that fills the whole block from 550 to 599, so another report text needs
// a number outside it.
inline constexpr int kReportTitle = 550;
inline constexpr int kReportPageTitle = 551;
inline constexpr int kReportPageSubtitle = 552;
inline constexpr int kReportCheckMailDomains = 553;
inline constexpr int kReportingOnList = 554;
inline constexpr int kReportDone = 555;
inline constexpr int kCannotLoadRoleMailboxes = 556;
inline constexpr int kReportFilterLeftOut = 557;
inline constexpr int kReportCheckMailSummary = 558;
inline constexpr int kReportPageNote = 559;
// The labels of the written report (text and HTML).
inline constexpr int kReportHeading = 560;
inline constexpr int kReportLines = 561;
inline constexpr int kReportEmptyLines = 562;
inline constexpr int kReportValidLines = 563;
inline constexpr int kReportInvalidLines = 564;
inline constexpr int kReportNamedLines = 565;
inline constexpr int kReportBareLines = 566;
inline constexpr int kReportInternationalLines = 567;
inline constexpr int kReportDuplicateLines = 568;
inline constexpr int kReportDistinctAddresses = 569;
inline constexpr int kReportTopAddresses = 570;
inline constexpr int kReportDistinctDomains = 571;
inline constexpr int kReportTopDomains = 572;
inline constexpr int kReportTopLevelDomains = 573;
inline constexpr int kReportTop5Share = 574;
inline constexpr int kReportCleaning = 575;
inline constexpr int kReportDedupeWouldRemove = 576;
inline constexpr int kReportCorrectWouldChange = 577;
inline constexpr int kReportCorrectCouldNotRepair = 578;
inline constexpr int kReportFilterWouldDrop = 579;
inline constexpr int kReportDomainsWithoutMail = 580;
inline constexpr int kReportLinesWithoutMail = 581;
inline constexpr int kReportRoleLines = 582;
inline constexpr int kReportTopRoles = 583;
inline constexpr int kReportShare = 584;
inline constexpr int kReportLineKindsChart = 585;
inline constexpr int kReportNotCounted = 586;
inline constexpr int kReportRepairable = 587;
inline constexpr int kReportSummary = 588;
inline constexpr int kReportName = 589;
}  // namespace ids

// Resolves a number to a text in two layers, the overlay first and the built-in texts behind it,
// so an add-on may translate only some of them. With an overlay holding just 139, Get(139) gives
// the add-on's text, Get(141) the built-in one, and Get(7), which has no constant above, gives ""
// if the built-in table lacks it too. Lookups hand out views, not strings: a view into the
// overlay's text is valid only until SetOverlay or ClearOverlay destroys that text.
class StringTable {
 public:
  // The process-wide table.
  static StringTable& Instance();

  // The text of `id`: the overlay's when it has one, else the built-in one,
  // else "".
  std::u16string_view Get(int id) const;
  // The built-in English text only.
  static std::u16string_view BuiltIn(int id);

  // Installs an add-on's texts (replacing any earlier overlay).
  void SetOverlay(std::map<int, std::u16string> texts) { overlay_ = std::move(texts); }
  // Changes the map without a lock, just as SetOverlay does, so the same rule holds: no other
  // thread may be looking up texts meanwhile. Afterwards lookups give the built-in texts again.
  void ClearOverlay() { overlay_.clear(); }

 private:
  // Empty until SetOverlay is called, which leaves the built-in texts in force. It owns the
  // add-on's strings and has no mutex of its own; concurrent reads rely on nothing changing it
  // after start-up.
  std::map<int, std::u16string> overlay_;
};

// Shorthand for StringTable::Instance().Get(id).
inline std::u16string_view LoadText(int id) { return StringTable::Instance().Get(id); }

}  // namespace plk

#endif  // PLK_APP_STRING_TABLE_H_
