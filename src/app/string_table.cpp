/*
 * Finds the program's texts by number. Get asks the table's overlay_ first and falls back to
 * BuiltIn, which searches a constant array; an id that neither of them holds gives an empty view,
 * not an error. IsSorted and the assertion after it run at compile time and keep the array in the
 * strict order that the search relies on. Instance hands out one shared table. Many texts are
 * printf-style formats, so the number, kinds and order of the placeholders in an entry have to
 * match the arguments that callers pass for that id.
 */
#include "app/string_table.h"

#include <algorithm>
#include <array>
#include <utility>

namespace plk {
namespace {

// One built-in text with the number it is found by. Ids may have gaps, but some runs must stay
// consecutive, because the run summary adds a setting's value to the id of the first text: an
// OpType of 8 gives 193 + 8 = 201, "Sort emails in mailing list". Renumbering or reordering the
// texts of such a run would make the summary name the wrong choice. The other runs it indexes are
// 134 to 136, 149 to 151, 154 to 156, 180 to 183, 217 to 221 and 223 to 227.
struct Entry {
  int id;
  // Views a string literal, which lives as long as the program, so a built-in text can be handed
  // out without a copy. The wording matters to code too: the run summary shows the split parameter
  // only when the criterion's text holds a comma, as 223 and 224 do and 225 to 227 do not. Adding
  // or dropping a comma there changes which criteria show their number.
  std::u16string_view text;
};

// Sorted by id; Get() looks texts up by binary search.
constexpr Entry kBuiltIn[] = {
    {120, u"Add mailbox: %s\r\n"},
    {121, u"Apply to whole email: %s\r\n"},
    {122, u"Please wait while mailing list is processing...."},
    {123, u"First-level domain check: %s\r\n"},
    {124, u"Cleanup..."},
    {125, u"Complete!"},
    {126, u"Concatenate (%s): %s"},
    {127, u"Moving temporary file to '%s'"},
    {128, u"%i line(s) was corrected (%.2f%%)"},
    {129, u"Delete emails with 5+ numeric characters in mailbox: %s\r\n"},
    {130, u"Delete invalid emails: %s\r\n"},
    {131, u"Delete unrecovered emails: %s\r\n"},
    {132, u"the same"},
    {133, u"Unable to load first-level domains list (ZONES.TXT)"},
    {134, u"don't replace names"},
    {135, u"longest"},
    {136, u"replace all"},
    {139, u"%i duplicated/invalid emails are filtered out"},
    {141, u"Nothing to sort. Source file empty or not contain any valid email"},
    {142, u"Empty donor file '%s'"},
    {144, u"Empty file '%s'"},
    {145, u"Empty source file '%s'"},
    {147, u"Exclude: %s"},
    {148, u"%i lines was excluded (was present in exclude file)"},
    {149, u"all lines"},
    {150, u"not empty"},
    {151, u"6 symbols or more"},
    {153, u"Delete emails which not contain (%s): %s\r\n"},
    {154, u"substring"},
    {155, u"regular expression"},
    {156, u"wildcard"},
    {157, u"Delete emails which contain (%s): %s\r\n"},
    {158, u"%i line(s) saved successfully, %i email(s) filtered out"},
    {161, u"%i invalid line(s) from source file was skipped"},
    {163, u"Invalid regular expression: %s"},
    {164, u"English"},
    {165, u"Less <<"},
    {167, u"%Ii lines are saved successfully"},
    {168,
     u"%i lines are saved successfully and %i line(s) with errors are saved as is\r\nMaybe you "
     u"should clean source file at first"},
    {169, u"%i line(s) saved successfully, %i line(s) skipped regarding the settings"},
    {170, u"%i line(s) processed\r\n"},
    {175, u"Unable to save log file to:\r\n%s"},
    {176, u"Log file|*.log|Text document|*.txt|All documents|*.*||"},
    {177, u"Save log file as..."},
    {178, u"Text file|*.txt|List file|*.lst|All files|*.*||"},
    {179, u"More >>"},
    {180, u"the number of output file (.001, .002, etc.)"},
    {181, u"1st-level domain of the first email in file"},
    {182, u"second-level domain of the first email"},
    {183, u"mailbox of the first email in file"},
    {184, u"File '%s' closed.\r\n%i bytes in %i lines saved."},
    {185, u"Output file '%s' created."},
    {186, u"No emails was excluded, emails from exclude list are not found"},
    {188, u"No"},
    {189, u"Operation aborted!"},
    {190, u"%i line(s) saved successfully, %i line(s) with error(s) not saved"},
    {192,
     u"No new names were found in the donor file\r\nNothing to do, output file was not created"},
    {193, u"Remove duplicated emails"},
    {194, u"Split mailing list"},
    {195, u"Concatenate two lists"},
    {196, u"Exclude emails from list"},
    {197, u"Make the list rich (add user names)"},
    {198, u"Make the list poor (remove user names)"},
    {199, u"Correct emails syntax"},
    {200, u"Filter emails by mask or by regular expression"},
    {201, u"Sort emails in mailing list"},
    {204, u"Processing the second file '%s'"},
    {205, u"Processing the source file '%s'"},
    {206, u"Recovery by known domains list: %s\r\n"},
    {207, u"Remove substring: %s\r\n"},
    {208, u"Remove known substrings: %s\r\n"},
    {209, u"Remove ?subject= from emails: %s\r\n"},
    {210, u"You must restart application to take effect"},
    {211, u"%i email(s) now became rich"},
    {212, u"Donor (%s): %s"},
    {213, u"%i line(s) saved successfully and %i line(s) with error(s) saved as is"},
    {214, u"Saving to the temporary file..."},
    {215, u"Sorting..."},
    {216, u"Sorting done!"},
    {217, u"sort emails by whole line"},
    {218, u"sort emails by email only"},
    {219, u"sort emails by domain"},
    {220, u"sort emails by first-level domain"},
    {221, u"sort emails by second-level domain"},
    {222, u"Criterion: %s\r\nReverse: %s\r\nRemove duplicates: %s\r\n"},
    {223, u"output file should be less than, KB"},
    {224, u"output file should contain emails, number"},
    {225, u"when the first-level domain is changed"},
    {226, u"when the second-level domain is changed"},
    {227, u"when the mailbox name is changed"},
    {228, u"Criterion: %s\r\nParameter: %s\r\nNaming: %s\r\n"},
    {229, u"Source: %s\r\nDestination: %s\r\nOperation: %s\r\n"},
    {232, u"Loading source file"},
    {233, u"Processing source file"},
    {234, u"Saving result file"},
    {235, u"Are you sure to stop processing?"},
    {237, u"Temporary file is created"},
    {238, u"Unable to move temporary file to '%s'\r\nSaved results are leave in temporary file"},
    {239, u"%i output files has been created"},
    {240, u"Total time %.2f second(s)"},
    {241, u"Unable to create output file '%s'"},
    {242, u"Unable to create temporary file '%s'"},
    {243, u"Unable to open donor file '%s'"},
    {245, u"Unable to open second file '%s'"},
    {246, u"Unable to open source file '%s'"},
    {250, u"Postlark"},
    {251, u"Choose the Action"},
    {252, u"Action"},
    {253, u"Choose the source file action to be taken on"},
    {254, u"Source File"},
    {255, u"Choose a file the results to be saved into"},
    {256, u"Destination File"},
    {257, u"Choose a file that contains addresses to be excluded from the source list"},
    {258, u"Exclude File"},
    {259, u"Choose the file that contains address list with user names"},
    {260, u"Donor File"},
    {261, u"Choose additional options of the recovery algorithm"},
    {262, u"Correction Settings"},
    {263, u"Choose a file you want to append to source file"},
    {264, u"File to Append"},
    {265, u"You can use substrings, wildcards, and regular expressions"},
    {266, u"Filter settings"},
    {267, u"Sort and organize mailing list"},
    {268, u"Sorting"},
    {269, u"Select the output directory and splitting options"},
    {270, u"Splitting Settings"},
    {271, u"Yes"},
    {273, u"Unable to load known domains list: %s"},
    {274, u"No domains found in known domains list (DOMAINS.TXT)"},
    {280, u"Loading cache file"},
    {281, u"Loading the file cache '%s'"},
    {283, u"Cache load time %.2f second(s)"},
    {284, u"%Iu cached elements loaded"},
    {286, u"INV: Line#%d: %s"},
    {287, u"DUP: Line#%d: %s"},
    {288, u"SRC: Line#%d: %s"},
    {289, u"NEW: Line#%d: %s"},
    {290, u"EXC: Line#%d: %s"},
    {291, u"FIL: Line#%d: %s"},
    {292, u"CHN: Line#%d: %s"},
    {293, u"Processing file: %d (%d lines/sec)"},
    {294, u"Load time %.2f second(s)"},
    {295, u"Total loaded: %d, skipped: %d"},
    {296, u"Sort time %.2f second(s)"},
    {297, u"Saving file: %d (%d lines/sec)"},
    {298, u"Unable to open file for cache: '%s'"},
    {299, u"%d hashes loaded, %d duplicates"},
    {300, u"Caching file"},
    {301, u"Caching file '%s'"},
    {302, u"Caching file: %d (%d lines/sec)"},
    {303, u"Save cache time %.2f second(s)"},
    {304, u"Checking cache file..."},
    {305, u"Process time %.2f second(s)"},
    {306, u"Save time %.2f second(s)"},
    {307, u"Copyright \u00A9 %d Quillfen. All rights reserved."},
    {320, u"Unable to write to file '%s'"},
    {321, u"The file '%s' was changed while it was being processed"},
    {322, u"Unable to write the cache file '%s'; going on without it"},
    {323, u"Unable to read the line at position %Ii of '%s' again"},
    {324, u"Unable to read file '%s'"},
    {325, u"The results are kept in the temporary file '%s'"},
    {326,
     u"%Ii character(s) could not be written in the code page %s and were replaced by '#'; "
     u"the first is on line %Ii of the result"},
    {328, u"The cache '%s' is damaged and is rebuilt"},
    {329, u"The size or the number of emails of an output file must be 1 or more"},
    {330, u"The list '%s' is too large to be sorted"},
    {331, u"The output files are named %s"},
    {335, u"Stopped by the user"},
    {340, u"Removed the temporary file '%s' that an ended run left behind"},
    {350,
     u"Regular expression too long or too deeply nested (at most %d characters, %d nested groups): "
     u"%s"},
    {352, u"Regular expression too costly on line %d; the line is kept"},
    {353,
     u"The regular expression '%s' is too costly: its match was given up on %d line(s). "
     u"Please simplify it."},
    {360, u"Unable to open:\r\n%s\r\nNo program could be started for it; please open it by hand."},
    {361, u"No updater is installed (looked for %s)."},
    {362, u"Unable to start the updater:\r\n%s"},
    {380, u"%i domains checked: %i can receive mail, %i cannot, %i unknown"},
    {381, u"Invalid DNS server address: %s"},
    {382, u"Unable to start the DNS resolver: %s"},
    {383, u"Checking mail domains"},
    {384, u"The mail domain cache '%s' was damaged; it is being rebuilt"},
    {385, u"Delete emails whose domain cannot receive mail: %s\r\n"},
    {386, u"NOMX: Line#%d: %s"},
    {387, u"domain does not exist"},
    {388, u"null MX"},
    {389, u"no mail records"},
    {390, u"from the cache, %s"},
    {391, u"Mail domains: %i asked, %i answered from the cache, %i can receive mail, %i cannot, "
          u"%i unknown"},
    {392, u"DNS servers asked: %s"},
    {393, u"No DNS server is configured on this system; asking %s"},
    {394, u"Warning: the DNS servers did not answer, %i domains could not be checked; no line "
          u"was dropped for them"},
    {395, u"The mail domain cache '%s' could not be trusted (not a private file of this user); "
          u"it was ignored and is being rebuilt"},
    {396, u"DNS settings"},
    {397, u"DNS servers (comma separated):"},
    {398, u"Wait for each try (ms):"},
    {399, u"Tries of each query:"},
    {400, u"the system's resolvers"},
    {401, u"DNS settings..."},
    {420, u"Ready to start"},
    {421, u"The file '%s' does not exist. Please choose an existing file."},
    {422, u"... %Ii more lines are not shown here; View Log and Save Log show them all"},
    {430, u"%s: %s"},
    {431, u"Unable to write to the file '%s': %s"},
    {432, u"Unable to write to the folder '%s': %s"},
    {433,
     u"The link '%s' belongs to another user and lies in a folder that every user may write to; "
     u"it is not followed for writing"},
    {440, u"Copying '%s' to the temporary file '%s'"},
    {441,
     u"The list '%s' is read from a pipe or a device: the result cannot replace it; choose "
     u"another destination"},
    {455,
     u"The list '%s' is larger than the memory budget: it is processed through temporary "
     u"files, and no cache file is written for it"},
    {456, u"Unable to write the temporary file '%s' (the temporary folder is set by TMPDIR)"},
    {457, u"Spreading the list over temporary files..."},
    {458, u"Merging the temporary files..."},
    {470, u"Unable to write the sort's temporary file '%s'"},
    {471, u"Unable to read the sort's temporary file '%s' again"},
    {472, u"Free some room in the temporary folder '%s' and try again"},
    {490, u"Not enough memory to process '%s'"},
    {491,
     u"Close other programs to free memory and try again, or split the list into smaller parts "
     u"and process each part on its own"},
    {500,
     u"The size or the number of emails of an output file must be a whole number from 1 to %d, "
     u"not '%s'"},
};

// Compares each entry with the one before it, which is enough to prove the order of the whole
// array. It is constexpr so that the assertion below can call it while compiling; nothing has to
// be checked at run time. Gaps are fine: 136 followed by 139 passes.
constexpr bool IsSorted() {
  // Starts at 1 because the body looks back at i - 1; an array of one entry would skip the loop
  // and count as sorted.
  for (std::size_t i = 1; i < std::size(kBuiltIn); ++i) {
    // The test is >= and not >, so a repeated id is refused as well as a falling one. With two
    // entries of the same id the search would stop at the first, and the second text could never
    // be reached.
    if (kBuiltIn[i - 1].id >= kBuiltIn[i].id) return false;
  }
  return true;
}
// Stops the build when an entry is added in the wrong place. Without it the program would still
// compile, but the binary search could miss ids that are in the array and return empty texts for
// them.
static_assert(IsSorted(), "built-in string table must be sorted by id");

}  // namespace

StringTable& StringTable::Instance() {
  // Built on the first call and kept until the program ends; the language makes this first
  // construction happen once even when several threads arrive together. That covers the
  // construction only, not later changes to the table's contents.
  static StringTable table;
  return table;
}

// Looks only at the compiled-in array and ignores overlay_, so it gives the original text even for
// an id that the overlay replaces. The returned view stays valid for the whole run.
std::u16string_view StringTable::BuiltIn(int id) {
  const auto* end = std::end(kBuiltIn);
  // Finds the first entry whose id is not less than the wanted one, halving the range at each
  // step. The comparison takes an entry on the left and a bare id on the right, as lower_bound
  // passes them, so no dummy Entry has to be built for the search.
  const auto* it = std::lower_bound(std::begin(kBuiltIn), end, id,
                                    [](const Entry& e, int key) { return e.id < key; });
  // The search gives a position even when the id is absent, so both tests are needed. For 137 it
  // stops at entry 139, whose id differs, and the result is empty. For 501, above the last id 500,
  // it gives end, which must not be dereferenced; that is why the end test comes first.
  return (it != end && it->id == id) ? it->text : std::u16string_view();
}

// The choice is made for each id on its own, so an overlay may hold just some of the texts. If it
// held only 271, Get(271) would return the overlay's text while Get(188) would still return the
// built-in "No". No lock is taken here, so overlay_ must not be changed while another thread is in
// this call.
std::u16string_view StringTable::Get(int id) const {
  // Only saves a lookup when there is no overlay; the result would be the same without this test.
  if (!overlay_.empty()) {
    auto it = overlay_.find(id);
    // Being present is what counts, not having content: an overlay entry with an empty text is
    // returned as it is and does not fall back to the built-in one.
    if (it != overlay_.end()) return it->second;
  }
  // An id unknown here too comes back as an empty view, so a caller that must tell a missing text
  // from a present one has to test for emptiness.
  return BuiltIn(id);
}

}  // namespace plk
