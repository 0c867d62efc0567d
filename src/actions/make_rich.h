// MakeRich (Action::kMakeRich): Make the list rich (add user names).
//
// Loads the donor file (setting `Donor`) through the list loader and its
// cache, then streams the source. For a source line whose address the donor
// file also holds (its first line with that address), the `ChangeType` rule
// decides whether the donor line takes the source line's place:
//   0  the donor line has a name and the source line has none;
//   1  the donor line's name is longer than the source line's (ties keep
//      the source);
//   2  the donor line has a name;
//   any other value never replaces.
// A replaced line is the donor's line normalised (its name, its letter case,
// its form) with a CHN detail line; other valid lines are written normalised;
// lines without a valid address are left out with an INV detail line. A key
// match counts only when the two addresses' text is the same (letter case
// aside), and every donor line read again is checked to still hold that
// address, so a donor file changed under the job never lends a wrong name.
//
// A donor list whose tables would exceed the job's memory budget goes the
// external path (external_path.h), with the same result and log: both paths
// decide each line with DecideRichLine and end with RichPassCommits.
//
// Runs on the job's worker thread. Returns true when the result was
// committed. False when the donor file or the source could not be used, no
// line was made rich (the destination is then left as it was), the job was
// stopped, or the result could not be written or committed.
#ifndef PLK_ACTIONS_MAKE_RICH_H_
#define PLK_ACTIONS_MAKE_RICH_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "actions/line_pass.h"
#include "actions/source_pass.h"
#include "engine/job_context.h"
#include "lists/mapped_list_file.h"

namespace plk {

bool MakeRich(JobContext& job);

// What the pass over the source makes of a line (the kinds it counts). The
// last two are faults of the donor file that end the pass.
enum RichLineKind : std::uint8_t {
  kRichWritten,
  kRichMadeRich,
  kRichSkipped,
  kRichDonorUnreadable,  // the donor line cannot be read again
  kRichDonorChanged,     // the donor line no longer holds the address
};

// Decides one source line: `valid` tells that `record` holds the line's
// address; `donor` is the donor's record that takes the line's place
// (DonorReplaces said so), or null. The donor's line is read again from
// `donor_text` into `donor_line` and checked to still hold the address.
// Writes the donor line or the line normalised (formatted into `out`), with
// its CHN or INV detail line, through `sink`, and returns its kind; a fault
// kind writes nothing. Safe on any worker with its own `donor_text`.
std::uint8_t DecideRichLine(const JobContext& job, bool valid, const AddressLine& record,
                            const AddressLine* donor, std::u16string_view line,
                            MappedListFile& donor_text, std::u16string& donor_line,
                            std::u16string& out, LineSink& sink);

// Ends the pass whose lines were counted in `counts`: the process time, the
// donor fault `fault` (kRichWritten: none) at donor position
// `fault_position`, and for a sound pass not stopped the summary and the
// job's tally. True when the result is to be committed (some line was made
// rich).
bool RichPassCommits(JobContext& job, SourcePass& pass, const LineCounts& counts,
                     std::uint8_t fault, std::int64_t fault_position,
                     const std::u16string& donor_path);

// Whether the donor line (record `donor`) takes the place of the source line
// (record `source`) under `change_type` (see above).
bool DonorReplaces(NameChange change_type, const AddressLine& donor, const AddressLine& source);

}  // namespace plk

#endif  // PLK_ACTIONS_MAKE_RICH_H_
