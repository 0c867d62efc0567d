#include "actions/correct_list.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "actions/line_pass.h"
#include "actions/source_pass.h"
#include "address/address_chars.h"
#include "address/known_substrings.h"

namespace plk {
namespace {

// Whether two texts are equal, unit for unit. memcmp, because the standard
// comparison of UTF-16 strings goes one unit at a time and this runs for
// every line.
bool SameText(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

}  // namespace

RecoveryOptions ToRecoveryOptions(const CorrectOptions& correct) {
  RecoveryOptions options;
  options.remove_custom = correct.remove_custom;
  options.custom = correct.custom;
  options.remove_subject = correct.remove_subject;
  options.add_mailbox = correct.add_mailbox;
  options.mailbox = correct.mailbox;
  return options;
}

RecoveryOptions ReadRecoveryOptions(const AppSettings& settings) {
  if (settings.store() == nullptr) return ToRecoveryOptions(CorrectOptions());
  return ToRecoveryOptions(ReadActionOptions<CorrectOptions>(*settings.store()));
}

bool RepairLine(const LineRepair& repair, std::u16string_view line, std::u16string& working) {
  working.assign(line);
  // RemoveKnownSubstrings runs again when the recovery brought the line
  // back to its text as read. When its first run had changed nothing, the
  // second would meet the same text and change nothing either (it is a
  // function of the text alone), so it is left out.
  bool first_run_changed = false;
  if (repair.remove_it) {
    RemoveKnownSubstrings(working);
    first_run_changed = !SameText(working, line);
  }
  if (RecoverLine(working, repair.recovery)) {
    if (repair.known != nullptr) repair.known->RecoverByKnownDomains(working);
    if (repair.remove_it && first_run_changed && SameText(working, line)) {
      RemoveKnownSubstrings(working);
    }
  } else {
    // A repair would have removed a letter or digit from the address and
    // so made another mailbox of it: the line stays as it was read, like a
    // line that no rule repairs.
    working.assign(line);
  }
  return !SameText(working, line);
}

bool FormatRepairedLine(const JobContext& job, std::u16string_view working, std::int64_t position,
                        const FirstLevelDomainSet* zones, std::u16string& formatted) {
  AddressLine record;
  record.position = position;
  // An address that the parser cut out of a longer word of another script
  // ("hn@example.org" of "jöhn@example.org") is not the line's address.
  return job.ParseLine(working, record, zones) &&
         !IsCutFromWord(working, record.address_offset,
                        std::size_t{record.address_offset} + record.address_length) &&
         job.FormatLine(record, working, formatted);
}

bool CorrectList(JobContext& job) {
  const CorrectOptions settings = job.options<CorrectOptions>();

  // The domain lists come first: without them the action does not start.
  const bool known_domains = settings.known_domains;
  KnownDomainTable known;
  if (known_domains && !job.LoadKnownDomains(known)) return false;  // it logged why
  FirstLevelDomainSet zones;
  if (settings.first_level && !job.LoadFirstLevelDomains(zones)) {
    job.Log(ids::kCannotLoadZones);
    return false;
  }

  SourcePass pass(job);
  if (!pass.Open()) return false;
  job.SetStatus(ids::kProcessingSourceFileStatus);
  job.Log(ids::kProcessingSourceFile, job.source_path());
  const bool del_invalid = settings.del_invalid;
  // The recovery's options are taken once for the whole job, not per line.
  LineRepair repair;
  repair.recovery = ToRecoveryOptions(settings);
  repair.remove_it = settings.remove_it;
  repair.known = known_domains ? &known : nullptr;
  pass.StartClock();

  // The copy the rules edit and the formatted line, per worker; reused for
  // every line.
  struct Buffers {
    std::u16string working;
    std::u16string formatted;
  };
  std::vector<Buffers> buffers(job.worker_count());
  // A line's kind: whether it was saved corrected-and-formatted, and whether
  // the rules changed it.
  constexpr std::uint8_t kSavedBit = 1;
  constexpr std::uint8_t kCorrectedBit = 2;
  auto decide = [&](unsigned worker, std::u16string_view line, std::int64_t position,
                    LineSink& sink) -> std::uint8_t {
    std::u16string& working = buffers[worker].working;
    std::u16string& formatted = buffers[worker].formatted;
    std::uint8_t kind = 0;
    const bool changed = RepairLine(repair, line, working);

    if (changed) {
      sink.Detail(ids::kDetailSource, line);
      sink.Detail(ids::kDetailNew, working);
      kind |= kCorrectedBit;
    }

    if (FormatRepairedLine(job, working, position, &zones, formatted)) {
      sink.Write(formatted);
      kind |= kSavedBit;
    } else {
      if (!del_invalid) sink.Write(line);
      sink.Detail(ids::kDetailInvalid, working);
    }
    return kind;
  };
  LineCounts counts;
  RunLinePass(job, pass, decide, counts);
  std::uint32_t saved = 0;
  std::uint32_t corrected = 0;
  for (std::uint8_t kind = 0; kind < kLineKinds; ++kind) {
    if (kind & kSavedBit) saved += counts[kind];
    if (kind & kCorrectedBit) corrected += counts[kind];
  }

  job.SetProgress(100);
  job.Log(ids::kProcessTime, pass.Seconds());
  // The summary tells of a result that is about to be committed: after a stop,
  // a failed read or write, or a changed list there is none.
  if (pass.Close() && !job.stop_requested()) {
    const std::uint32_t read = pass.number();
    if (saved == read) {
      job.Log(ids::kLinesSaved, static_cast<std::uint64_t>(saved));
    } else {
      job.Log(del_invalid ? ids::kSavedErrorsNotSaved : ids::kSavedErrorsSavedAsIs,
              static_cast<int>(saved), static_cast<int>(read - saved));
    }
    // A source that ended before its first line gives 0 %, not a division by 0.
    const double percent = read == 0 ? 0.0 : corrected * 100.0 / read;
    job.Log(ids::kLinesCorrected, static_cast<int>(corrected), percent);
    JobTally& tally = job.tally();
    tally.lines_read = read;
    tally.lines_written = saved;
    tally.invalid_lines = read - saved;
    tally.lines_corrected = corrected;
  }
  return pass.CloseAndCommit(true);
}

}  // namespace plk
