/*
 * Forwards list loading and line parsing to the free functions of the same names, adding the job's
 * own file system, codec and address syntax. The plk:: prefix is needed, because inside a member
 * the bare name finds the member first.
 */
#include "engine/job_context.h"

#include "address/formatter.h"
#include "address/parser.h"
#include "engine/domain_list_files.h"

namespace plk {

bool JobContext::LoadFirstLevelDomains(FirstLevelDomainSet& zones) {
  return plk::LoadFirstLevelDomains(fs_, codec_, zones);
}

bool JobContext::LoadKnownDomains(KnownDomainTable& table) {
  return plk::LoadKnownDomains(job_, fs_, codec_, table);
}

bool JobContext::LoadMailDomains(DomainTypoTable& table) {
  return plk::LoadMailDomains(job_, fs_, codec_, table);
}

void JobContext::LoadKnownDomainsQuietly(KnownDomainTable& table) {
  plk::LoadKnownDomainsQuietly(fs_, codec_, table);
}

bool JobContext::ParseLine(std::u16string_view line, AddressLine& record,
                           const FirstLevelDomainSet* zones) const {
  // A set that is not active is passed as null, like no set at all.
  return plk::ParseLine(line, record, zones != nullptr && zones->active() ? zones : nullptr,
                        address_syntax());
}

bool JobContext::FormatLine(const AddressLine& record, std::u16string_view line,
                            std::u16string& out) const {
  return plk::FormatLine(record, line, out);
}

}  // namespace plk
