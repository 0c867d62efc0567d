#include "maildomain/dns_answer.h"

#include <string>
#include <vector>

namespace plk {
namespace {

constexpr int kClassIn = 1;
constexpr int kRcodeNoError = 0;
constexpr int kRcodeNxDomain = 3;
// Longest CNAME chain followed inside one answer.
constexpr int kMaxChain = 16;

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Whether `name` is `zone` or below it.
bool InZone(std::string_view name, std::string_view zone) {
  if (zone.empty()) return true;
  if (name.size() < zone.size()) return false;
  if (!SameName(name.substr(name.size() - zone.size()), zone)) return false;
  return name.size() == zone.size() || name[name.size() - zone.size() - 1] == '.';
}

class Reader {
 public:
  Reader(const unsigned char* message, std::size_t length) : m_(message), n_(length) {}

  // Reads the (possibly compressed) name at `offset` into `out` (labels
  // joined by '.', the root as ""); `offset` moves past it. False for a
  // broken name.
  bool Name(std::size_t& offset, std::string& out) const {
    out.clear();
    std::size_t at = offset;
    bool jumped = false;
    int jumps = 0;
    for (;;) {
      if (at >= n_) return false;
      const unsigned char len = m_[at];
      if ((len & 0xC0) == 0xC0) {
        if (at + 1 >= n_ || ++jumps > 64) return false;
        const std::size_t target = (static_cast<std::size_t>(len & 0x3F) << 8) | m_[at + 1];
        if (!jumped) offset = at + 2;
        jumped = true;
        at = target;
        continue;
      }
      if ((len & 0xC0) != 0) return false;
      if (len == 0) {
        if (!jumped) offset = at + 1;
        return out.size() <= 255;
      }
      if (at + 1 + len > n_) return false;
      if (!out.empty()) out.push_back('.');
      out.append(reinterpret_cast<const char*>(m_ + at + 1), len);
      if (out.size() > 255) return false;
      at += 1 + len;
    }
  }

  bool U16(std::size_t offset, int& value) const {
    if (offset + 2 > n_) return false;
    value = (m_[offset] << 8) | m_[offset + 1];
    return true;
  }

 private:
  const unsigned char* m_;
  std::size_t n_;
};

struct Record {
  std::string owner;
  int type = 0;
  int klass = 0;
  std::size_t data = 0;  // offset of the record data
  int data_length = 0;
};

bool ReadRecords(const Reader& reader, std::size_t length, std::size_t& offset, int count,
                 std::vector<Record>& out) {
  for (int i = 0; i < count; ++i) {
    Record r;
    if (!reader.Name(offset, r.owner)) return false;
    if (!reader.U16(offset, r.type) || !reader.U16(offset + 2, r.klass) ||
        !reader.U16(offset + 8, r.data_length)) {
      return false;
    }
    offset += 10;
    r.data = offset;
    if (offset + static_cast<std::size_t>(r.data_length) > length) return false;
    offset += static_cast<std::size_t>(r.data_length);
    out.push_back(std::move(r));
  }
  return true;
}

}  // namespace

DnsAnswer ReadDnsAnswer(const unsigned char* message, std::size_t length, std::string_view name,
                        int type) {
  DnsAnswer result;
  if (message == nullptr || length < 12) return result;
  const bool response = (message[2] & 0x80) != 0;
  const int opcode = (message[2] >> 3) & 0x0F;
  const bool authoritative = (message[2] & 0x04) != 0;
  const bool truncated = (message[2] & 0x02) != 0;
  const bool recursive = (message[3] & 0x80) != 0;
  const int rcode = message[3] & 0x0F;
  const int questions = (message[4] << 8) | message[5];
  const int answers = (message[6] << 8) | message[7];
  const int authority = (message[8] << 8) | message[9];
  if (!response || opcode != 0 || truncated || questions != 1) return result;

  const Reader reader(message, length);
  std::size_t offset = 12;
  std::string qname;
  int qtype = 0;
  int qclass = 0;
  if (!reader.Name(offset, qname) || !reader.U16(offset, qtype) ||
      !reader.U16(offset + 2, qclass)) {
    return result;
  }
  offset += 4;
  if (!SameName(qname, name) || qtype != type || qclass != kClassIn) return result;

  std::vector<Record> answer_records;
  std::vector<Record> authority_records;
  if (!ReadRecords(reader, length, offset, answers, answer_records) ||
      !ReadRecords(reader, length, offset, authority, authority_records)) {
    return result;
  }

  // The end of the CNAME chain that starts at the asked name.
  std::string owner(name);
  bool chained = false;
  for (int step = 0; step < kMaxChain; ++step) {
    bool moved = false;
    for (const Record& r : answer_records) {
      if (r.type != kDnsTypeCname || r.klass != kClassIn || !SameName(r.owner, owner)) continue;
      std::size_t at = r.data;
      std::string target;
      if (!reader.Name(at, target)) return result;
      owner = target;
      chained = moved = true;
      break;
    }
    if (!moved || type == kDnsTypeCname) break;
  }

  if (rcode == kRcodeNxDomain) {
    if (authoritative || recursive) result.kind = DnsAnswerKind::kNoSuchName;
    return result;
  }
  if (rcode != kRcodeNoError) return result;

  bool data = false;
  for (const Record& r : answer_records) {
    if (r.type != type || r.klass != kClassIn || !SameName(r.owner, owner)) continue;
    if (type == kDnsTypeMx) {
      std::size_t at = r.data + 2;  // past the preference
      std::string target;
      if (r.data_length < 3 || !reader.Name(at, target)) return result;
      if (!target.empty()) result.usable_mx = true;
    } else if ((type == kDnsTypeA && r.data_length != 4) ||
               (type == kDnsTypeAaaa && r.data_length != 16)) {
      continue;
    }
    data = true;
  }
  if (data) {
    // Only null MX records make the domain dead: that needs a server that
    // speaks for the name, like any other "no".
    if (type == kDnsTypeMx && !result.usable_mx && !authoritative && !recursive) return result;
    result.kind = DnsAnswerKind::kData;
    return result;
  }

  bool delegation = false;
  bool soa_for_owner = false;
  for (const Record& r : authority_records) {
    if (r.type == kDnsTypeNs) delegation = true;
    if (r.type == kDnsTypeSoa && InZone(owner, r.owner)) soa_for_owner = true;
  }
  // NS records without the zone's SOA: a referral, not a negative answer.
  if (soa_for_owner) delegation = false;
  if (!authoritative && (delegation || !recursive)) return result;  // a referral, or no say
  // An authoritative server that only gave a CNAME may not hold the zone of
  // its target: without that zone's SOA its "no data" says nothing there.
  if (!recursive && chained && !soa_for_owner) return result;
  result.kind = DnsAnswerKind::kNoData;
  return result;
}

}  // namespace plk
