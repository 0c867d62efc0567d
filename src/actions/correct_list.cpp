#include "actions/correct_list.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "actions/line_pass.h"
#include "actions/mail_domain_filter.h"
#include "actions/source_pass.h"
#include "address/address_chars.h"
#include "address/deobfuscation.h"
#include "address/domain_typo_table.h"
#include "address/known_substrings.h"
#include "address/parser.h"
#include "app/text.h"

namespace plk {
namespace {

// Whether two texts are equal, unit for unit. memcmp, because the standard
// comparison of UTF-16 strings goes one unit at a time and this runs for
// every line.
bool SameText(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

// Where the domain of the line's address stands, and its text lower-cased.
struct DomainSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The domain of the address the parser finds in `line` (no first-level
// check), lower-cased into `domain`; false when the line holds no address or
// the domain has a unit outside ASCII (no entry of the table can be meant).
bool FindDomain(std::u16string_view line, DomainSpan& span, std::string& domain) {
  AddressLine record;
  if (!ParseLine(line, record, nullptr)) return false;
  const std::u16string_view address = AddressText(record, line);
  const std::size_t at = address.rfind(u'@');
  if (at == std::u16string_view::npos) return false;
  span.begin = std::size_t{record.address_offset} + at + 1;
  span.end = std::size_t{record.address_offset} + address.size();
  domain.clear();
  for (std::size_t i = span.begin; i < span.end; ++i) {
    const char16_t c = line[i];
    if (c >= 0x80) return false;
    domain.push_back(static_cast<char>(ToLowerAscii(c)));
  }
  return true;
}

// The pairs (typed domain, listed domain) that DNS allowed to be replaced.
using AllowedTypos = std::unordered_set<std::string>;

std::string TypoKey(std::string_view typed, std::string_view listed) {
  std::string key(typed);
  key.push_back(' ');
  key.append(listed);
  return key;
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

bool RepairLine(const LineRepair& repair, std::u16string_view line, std::u16string& working,
                bool* recovered) {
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
  if (repair.deobfuscate) Deobfuscate(working);
  const bool ok = RecoverLine(working, repair.recovery);
  if (ok) {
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
  if (recovered != nullptr) *recovered = ok;
  return !SameText(working, line);
}

namespace {

// Whether `record`, parsed from `working`, is the line's address: an address
// that the parser cut out of a longer word of another script
// ("hn@example.org" of "jöhn@example.org") is not.
bool IsWholeAddress(std::u16string_view working, const AddressLine& record) {
  return !IsCutFromWord(working, record.address_offset,
                        std::size_t{record.address_offset} + record.address_length);
}

}  // namespace

bool FormatRepairedLine(const JobContext& job, std::u16string_view working, std::int64_t position,
                        const FirstLevelDomainSet* zones, std::u16string& formatted) {
  AddressLine record;
  record.position = position;
  return job.ParseLine(working, record, zones) && IsWholeAddress(working, record) &&
         job.FormatLine(record, working, formatted);
}

bool IsRepairedLineValid(const JobContext& job, std::u16string_view working,
                         const FirstLevelDomainSet* zones, const AddressLine* loaded) {
  // The loader's parse is the job's parse without zones; its record stands
  // for this parse when its address lies inside the text (a record of other
  // text does not). No record proves nothing: the loader keeps only records
  // that fit its packed form, so such a line is parsed.
  if (loaded != nullptr && (zones == nullptr || !zones->active()) &&
      !AddressText(*loaded, working).empty()) {
    return IsWholeAddress(working, *loaded);
  }
  AddressLine record;
  // FormatLine fails only for offsets beyond the line, which a record the
  // parser has just made from this line never has.
  return job.ParseLine(working, record, zones) && IsWholeAddress(working, record);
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

  // The mail domains a mistyped domain is corrected to; the known domains
  // are right as they are, so that they are never corrected.
  const bool fix_typos = settings.fix_typos;
  DomainTypoTable typos;
  if (fix_typos) {
    if (!job.LoadMailDomains(typos)) return false;  // it logged why
    if (known_domains) {
      typos.KeepKnownDomains(known);
    } else {
      KnownDomainTable kept;
      job.LoadKnownDomainsQuietly(kept);
      typos.KeepKnownDomains(kept);
    }
    typos.Build();
  }
  // With the DNS confirmation, the resolver is set up before any file is
  // opened, as the filter's check does.
  std::optional<MailDomainFilter> mail_domains;
  const MailDomainFilterSettings mail_settings = ToMailDomainFilterSettings(settings);
  if (mail_settings.enabled && !mail_domains.emplace().Init(job, mail_settings.check)) {
    return false;
  }

  SourcePass pass(job);
  if (!pass.Open()) return false;
  job.SetStatus(ids::kProcessingSourceFileStatus);
  job.Log(ids::kProcessingSourceFile, job.source_path());
  const bool del_invalid = settings.del_invalid;
  // The recovery's options are taken once for the whole job, not per line.
  LineRepair line_repair;
  line_repair.recovery = ToRecoveryOptions(settings);
  line_repair.remove_it = settings.remove_it;
  line_repair.deobfuscate = settings.deobfuscate;
  line_repair.known = known_domains ? &known : nullptr;

  // The repairs before the typo correction. False when the recovery would
  // have removed a letter or digit from the address and so made another
  // mailbox of it: the line then stays as it was read, like a line that no
  // rule repairs.
  auto repair = [&](std::u16string& working, std::u16string_view line) -> bool {
    bool recovered = false;
    RepairLine(line_repair, line, working, &recovered);
    return recovered;
  };

  // With the DNS confirmation, the source is read once before the pass: the
  // typed and the listed domain of every typo are checked, and a typo is
  // corrected only when the typed domain cannot receive mail and the listed
  // one can.
  AllowedTypos allowed;
  if (mail_domains) {
    std::vector<std::string> domains;
    std::unordered_map<std::string, std::size_t> index;
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::unordered_set<std::string> paired;
    auto note = [&](std::string_view domain) {
      const auto [it, added] = index.try_emplace(std::string(domain), domains.size());
      if (added) domains.emplace_back(domain);
      return it->second;
    };
    CStdioFileEx& source = pass.source();
    std::u16string line;
    std::u16string working;
    std::string domain;
    int last = -1;
    for (;;) {
      const std::int64_t position = source.GetPosition();
      if (!source.ReadLine(line)) break;
      DomainSpan span;
      if (repair(working, line) && FindDomain(working, span, domain)) {
        const std::string_view listed = typos.Find(domain);
        if (!listed.empty() && paired.insert(TypoKey(domain, listed)).second) {
          pairs.emplace_back(note(domain), note(listed));
        }
      }
      job.StepProgress(static_cast<std::uint64_t>(position), pass.total(), last);
      if (job.stop_requested()) return pass.CloseAndCommit(false);
    }
    job.SetProgress(100);
    if (!job.CheckInputFile(source)) return pass.CloseAndCommit(false);
    std::vector<MailVerdict> verdicts;
    std::vector<MailDomainDetail> details;
    if (!domains.empty() && !mail_domains->CheckDomains(job, domains, verdicts, details)) {
      return pass.CloseAndCommit(false);
    }
    for (const auto& [typed, listed] : pairs) {
      if (verdicts[typed] == MailVerdict::kCannot && verdicts[listed] == MailVerdict::kCan) {
        allowed.insert(TypoKey(domains[typed], domains[listed]));
      }
    }
    source.Seek(0, CStdioFileEx::begin);
    job.SetStatus(ids::kProcessingSourceFileStatus);
    job.SetProgress(0);
  }
  pass.StartClock();

  // The copy the rules edit, the formatted line and the domain of the typo
  // check, per worker; reused for every line.
  struct Buffers {
    std::u16string working;
    std::u16string formatted;
    std::string domain;
    std::u16string typed;
    std::u16string listed;
    std::string key;
  };
  std::vector<Buffers> buffers(job.worker_count());
  // A line's kind: whether it was saved corrected-and-formatted, and whether
  // the rules changed it.
  constexpr std::uint8_t kSavedBit = 1;
  constexpr std::uint8_t kCorrectedBit = 2;
  auto decide = [&](unsigned worker, std::u16string_view line, std::int64_t position,
                    LineSink& sink) -> std::uint8_t {
    Buffers& b = buffers[worker];
    std::u16string& working = b.working;
    std::u16string& formatted = b.formatted;
    std::uint8_t kind = 0;

    DomainSpan span;
    bool typo = false;
    if (repair(working, line) && fix_typos && FindDomain(working, span, b.domain)) {
      const std::string_view listed = typos.Find(b.domain);
      if (!listed.empty() &&
          (!mail_domains || allowed.contains(b.key = TypoKey(b.domain, listed)))) {
        b.typed.assign(working, span.begin, span.end - span.begin);
        b.listed = Utf8ToUtf16(listed);
        working.replace(span.begin, span.end - span.begin, b.listed);
        typo = true;
      }
    }

    if (!SameText(working, line)) {
      sink.Detail(ids::kDetailSource, line);
      sink.Detail(ids::kDetailNew, working);
      if (typo) sink.Detail(ids::kDetailTypo, b.typed, b.listed);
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
