/*
 * Settles a verdict for each domain from the cheapest source that has one: the name check first,
 * then the cache, and DNS for what is left. Init fixes the cache path, the server label and the
 * resolver that Run relies on, so it comes first. Run gathers the open domains in a shorter list,
 * resolves them in one batch, puts the answers back at their original positions and saves the
 * cache.
 */
#include "maildomain/mail_domain_check.h"

#include <algorithm>
#include <chrono>

#include "maildomain/host_name.h"

namespace plk {
namespace {

constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool MailDomainCheck::Init(const MailDomainCheckOptions& options, std::string& error) {
  options_ = options;
  // An empty path is how Run knows that the cache is off, whether through cache_days or for want
  // of a default folder.
  cache_path_ =
      options.cache_days > 0
          ? (options.cache_path.empty() ? MailDomainCache::DefaultPath() : options.cache_path)
          : std::filesystem::path();
  cache_servers_.clear();
  if (options.resolver.server.empty()) {
    cache_servers_ = MailDomainCache::kSystemServers;
  } else {
    // The cache key and file line separate servers and domain by a blank, so the label can hold
    // none; "a, b" and "a,b" thus share their answers.
    for (char c : options.resolver.server) {
      if (c != ' ' && c != '\t') cache_servers_.push_back(c);
    }
  }
  return resolver_.Init(options.resolver, error);
}

bool MailDomainCheck::Run(const std::vector<std::string>& domains,
                          std::vector<MailVerdict>& verdicts, const ResolveHooks& hooks,
                          MailDomainTally& tally, std::vector<MailDomainDetail>* details) {
  tally = MailDomainTally{};
  verdicts.assign(domains.size(), MailVerdict::kUnknown);
  std::vector<MailDomainDetail> local_details;
  if (details == nullptr) details = &local_details;
  details->assign(domains.size(), MailDomainDetail{});
  // One clock reading serves lookup, new answers and saving, so an answer from this run has age 0
  // in Save.
  const std::int64_t now = NowSeconds();
  // Days beyond any sensible age are capped so the product cannot overflow.
  const std::int64_t max_age = std::int64_t{std::min(options_.cache_days, 100000)} * kSecondsPerDay;
  const std::int64_t unknown_age =
      std::int64_t{std::clamp(options_.unknown_minutes, 0, 100000)} * 60;

  MailDomainCache cache(cache_path_);
  tally.cache_used = !cache_path_.empty();
  if (tally.cache_used && !options_.refresh) {
    const MailDomainCache::LoadResult loaded = cache.Load();
    tally.cache_damaged = loaded == MailDomainCache::LoadResult::kDamaged;
    tally.cache_unsafe = loaded == MailDomainCache::LoadResult::kUnsafe;
  }

  std::vector<std::string> ask;
  std::vector<std::size_t> ask_index;
  for (std::size_t i = 0; i < domains.size(); ++i) {
    if (!IsMailHostName(domains[i])) {
      verdicts[i] = MailVerdict::kCannot;
      (*details)[i].reason = MailReason::kInvalidName;
      ++tally.invalid;
      continue;
    }
    if (tally.cache_used) {
      if (const auto cached = cache.Find(domains[i], cache_servers_, now, max_age, unknown_age)) {
        verdicts[i] = cached->verdict;
        (*details)[i].cached = true;
        (*details)[i].cached_time = cached->time;
        ++tally.from_cache;
        continue;
      }
    }
    // ask_index[k] is the position of ask[k] in the full list: with only domain 1 of 0..3 settled
    // it is {0, 2, 3}, and answers[1] goes to verdicts[2].
    ask.push_back(domains[i]);
    ask_index.push_back(i);
  }

  const std::size_t known = domains.size() - ask.size();
  if (hooks.progress && known > 0) hooks.progress(known, domains.size());
  ResolveHooks inner = hooks;
  if (hooks.progress) {
    // With 4 of 10 domains known, the resolver's 3 of 6 is reported as 7 of 10.
    inner.progress = [&hooks, known, &domains](std::size_t done, std::size_t) {
      hooks.progress(known + done, domains.size());
    };
  }
  // The resolver's counter runs on across calls, so this run's share is the difference.
  const std::uint64_t queries_before = resolver_.queries();
  std::vector<MailVerdict> answers;
  const bool complete = resolver_.Resolve(ask, answers, inner);
  tally.queries = resolver_.queries() - queries_before;
  tally.asked = ask.size();
  tally.gave_up = resolver_.gave_up();
  tally.out_of_memory = resolver_.out_of_memory();
  const std::vector<MailReason>& reasons = resolver_.reasons();
  for (std::size_t k = 0; k < ask.size(); ++k) {
    verdicts[ask_index[k]] = answers[k];
    (*details)[ask_index[k]].reason = reasons[k];
    // A domain left unasked, or asked only until the servers were given up
    // or the run stopped, has no answer worth keeping.
    if (answers[k] == MailVerdict::kUnknown &&
        (unknown_age <= 0 || tally.gave_up || reasons[k] != MailReason::kNotAnswered)) {
      continue;
    }
    cache.Put(ask[k], cache_servers_, answers[k], now);
  }

  // Invalid and cached domains are counted here too, so can, cannot and unknown add up to the
  // list's size.
  for (MailVerdict v : verdicts) {
    if (v == MailVerdict::kCan) {
      ++tally.can;
    } else if (v == MailVerdict::kCannot) {
      ++tally.cannot;
    } else {
      ++tally.unknown;
    }
  }
  if (tally.cache_used) tally.cache_saved = cache.Save(now, max_age, unknown_age);
  return complete;
}

}  // namespace plk
