// CorrectList (Action::kCorrect): Correct emails syntax.
//
// Reads the source list line by line and repairs every line: optionally the
// known spam-trap substrings are removed (RemoveIt), then the line recovery
// runs with the job's recovery options, then a domain that lost its suffix is
// completed from the known-domain list (KnownDomains). The repaired line is
// parsed; a valid one is written in the normalised form, an invalid one is
// dropped (DelInvalid) or written exactly as it was read. A line whose
// recovery would remove a letter or digit from the address (of any script)
// is not repaired at all: it is taken as read, like a line no rule repairs,
// and an address that the parser cut out of a word of another script is not
// valid. Every changed line is reported with SRC and NEW detail lines, every
// invalid one with INV, and the log ends with the number of corrected lines.
//
// With FirstLevel the first-level domain list is loaded first, so that the
// parser rejects addresses in unknown zones. The known-domain table is loaded
// at the start and emptied at the end.
//
// Runs on the job's worker thread. Returns true when the result was committed
// to the destination; false when a list or the source could not be loaded,
// the temporary file could not be created, a read or write failed, or the job
// was stopped - the destination is then untouched and no temporary file is
// left behind.
#ifndef PLK_ACTIONS_CORRECT_LIST_H_
#define PLK_ACTIONS_CORRECT_LIST_H_

#include "address/recovery.h"
#include "app/app_settings.h"
#include "engine/job_context.h"

namespace plk {

bool CorrectList(JobContext& job);

// The recovery's part of the correction options.
RecoveryOptions ToRecoveryOptions(const CorrectOptions& correct);
// The recovery's choices as the job's settings hold them, read with the
// action's defaults (off, empty).
RecoveryOptions ReadRecoveryOptions(const AppSettings& settings);

// The repair of one line as the correction makes it, shared with the
// report's dry run. `known` is the loaded known-domain table when KnownDomains
// is on, else null.
struct LineRepair {
  RecoveryOptions recovery;
  bool remove_it = false;
  bool deobfuscate = false;  // written-out at signs and dots (Deobfuscate)
  const KnownDomainTable* known = nullptr;
};

// Repairs `line` into `working` (its contents replaced): the known
// substrings (RemoveIt), the written-out at signs (Deobfuscate), the
// recovery, the known domains. A line whose recovery would remove a letter
// or digit from the address comes back as read, and `*recovered` (when
// given) is then false. True when `working` differs from `line`. Typing
// errors in domains (FixDomainTypos) are the correction's own next step.
// Pure; any thread.
bool RepairLine(const LineRepair& repair, std::u16string_view line, std::u16string& working,
                bool* recovered = nullptr);

// Whether the repaired line `working` holds a valid address (with `zones`,
// in a known zone) that is not cut out of a word of another script; on true
// `formatted` receives its normalised form. Any thread (read only).
bool FormatRepairedLine(const JobContext& job, std::u16string_view working, std::int64_t position,
                        const FirstLevelDomainSet* zones, std::u16string& formatted);

// Whether FormatRepairedLine would succeed for `working`, without making the
// formatted line (the formatting of a parsed record never fails).
//
// `loaded` may answer a line that the repair gave back as read (`working`
// is the line's text): the record the list loader parsed from that very text
// with the job's syntax, or null when the loader kept none. Without an active
// `zones` such a line is answered from the record alone, as its parse would
// give that record again; every other line is parsed. Any thread (read only).
bool IsRepairedLineValid(const JobContext& job, std::u16string_view working,
                         const FirstLevelDomainSet* zones, const AddressLine* loaded = nullptr);

}  // namespace plk

#endif  // PLK_ACTIONS_CORRECT_LIST_H_
