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
// external path (external_path.h), with the same result and log.
//
// Runs on the job's worker thread. Returns true when the result was
// committed. False when the donor file or the source could not be used, no
// line was made rich (the destination is then left as it was), the job was
// stopped, or the result could not be written or committed.
#ifndef PLK_ACTIONS_MAKE_RICH_H_
#define PLK_ACTIONS_MAKE_RICH_H_

#include "engine/job_context.h"

namespace plk {

bool MakeRich(JobContext& job);

// Whether the donor line (record `donor`) takes the place of the source line
// (record `source`) under `change_type` (see above).
bool DonorReplaces(NameChange change_type, const AddressLine& donor, const AddressLine& source);

}  // namespace plk

#endif  // PLK_ACTIONS_MAKE_RICH_H_
