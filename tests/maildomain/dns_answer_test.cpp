/*
 * Checks what ReadDnsAnswer concludes from raw DNS replies, which are put together byte by byte so
 * that no network is needed. Message writes the header and the question when constructed, then
 * appends records and raises the header count of their section. Records land in the order of the
 * calls, so answers must be added before authority records to keep the section order of DNS. One
 * test maps well-formed replies to their kinds; the other feeds in cut, looping and absent ones.
 */
#include "maildomain/dns_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace plk {
namespace {

// A DNS message built by hand: header flags, one question, records.
class Message {
 public:
  // The header is 12 zero bytes, of which only the two flag bytes and the low byte of the question
  // count are filled in. The final U16(1) is the class, IN.
  Message(unsigned char flags2, unsigned char flags3, const std::string& qname, int qtype)
      : text_(12, '\0') {
    text_[2] = static_cast<char>(flags2);
    text_[3] = static_cast<char>(flags3);
    text_[5] = 1;
    Name(qname);
    U16(qtype);
    U16(1);
  }
  // Returns the message itself so that calls can be chained. The result refers to a temporary in
  // the tests, so it has to be copied within the same expression, as the case table does.
  Message& Answer(const std::string& owner, int type, const std::string& data) {
    ++text_[7];
    return Record(owner, type, data);
  }
  Message& Authority(const std::string& owner, int type, const std::string& data) {
    ++text_[9];
    return Record(owner, type, data);
  }
  // Gives a name in wire form for use inside record data; an empty name gives the single zero byte
  // of the root.
  static std::string NameData(const std::string& name) {
    Message m;
    m.Name(name);
    return m.text_;
  }
  DnsAnswer Read(const std::string& name, int type) const {
    return ReadDnsAnswer(reinterpret_cast<const unsigned char*>(text_.data()), text_.size(), name,
                         type);
  }
  std::string& text() { return text_; }

 private:
  // Starts without even a header, so that NameData() gets nothing but the name's bytes.
  Message() = default;
  // Writes each label after its length and ends with a zero byte: d.test becomes 1, d, 4, test, 0,
  // which is 8 bytes. Labels must stay below 64 characters, as the top two bits of a length byte
  // mark a compression pointer.
  void Name(const std::string& name) {
    std::size_t start = 0;
    while (start < name.size()) {
      std::size_t dot = name.find('.', start);
      if (dot == std::string::npos) dot = name.size();
      text_.push_back(static_cast<char>(dot - start));
      text_.append(name, start, dot - start);
      start = dot + 1;
    }
    text_.push_back('\0');
  }
  // High byte first, as DNS has it: type 15 becomes 00 0F.
  void U16(int v) {
    text_.push_back(static_cast<char>(v >> 8));
    text_.push_back(static_cast<char>(v & 0xFF));
  }
  Message& Record(const std::string& owner, int type, const std::string& data) {
    Name(owner);
    U16(type);
    U16(1);
    // The time to live, 60 seconds. The explicit length is needed because the literal begins with
    // zero bytes and would otherwise be taken as empty.
    text_.append(std::string("\0\0\0\x3c", 4));
    U16(static_cast<int>(data.size()));
    text_.append(data);
    return *this;
  }
  std::string text_;
};

// kQr, kAa and kTc belong in flags2 and kRa in flags3, so the equal values of kQr and kRa do not
// clash. The response code shares flags3: kRa | 3 is 0x83, NXDOMAIN with recursion available.
constexpr unsigned char kQr = 0x80;
constexpr unsigned char kAa = 0x04;
constexpr unsigned char kTc = 0x02;
constexpr unsigned char kRa = 0x80;

// Mx(0, "") gives three zero bytes, preference 0 and the root name, which is the null MX that says
// a domain takes no mail.
std::string Mx(int preference, const std::string& target) {
  return std::string{static_cast<char>(preference >> 8), static_cast<char>(preference)} +
         Message::NameData(target);
}

TEST(ReadDnsAnswerTest, OnlyAnswersThatSpeakForTheNameAreConclusive) {
  // Two names followed by the five 32-bit numbers of an SOA record, all zero here.
  const std::string soa =
      Message::NameData("ns.test") + Message::NameData("a.test") + std::string(20, '\0');
  struct Case {
    const char* what;
    Message message;
    DnsAnswerKind kind;
    bool usable_mx;
  } cases[] = {
      {"usable MX", Message(kQr, kRa, "d.test", kDnsTypeMx).Answer("d.test", 15, Mx(10, "m.test")),
       DnsAnswerKind::kData, true},
      {"null MX, authoritative",
       Message(kQr | kAa, 0, "d.test", kDnsTypeMx).Answer("D.Test", 15, Mx(0, "")),
       DnsAnswerKind::kData, false},
      {"null MX without authority",
       Message(kQr, 0, "d.test", kDnsTypeMx).Answer("d.test", 15, Mx(0, "")),
       DnsAnswerKind::kInconclusive, false},
      {"MX of another name",
       Message(kQr, kRa, "d.test", kDnsTypeMx).Answer("e.test", 15, Mx(10, "m.test")),
       DnsAnswerKind::kNoData, false},
      {"MX at the end of the CNAME chain",
       Message(kQr, kRa, "d.test", kDnsTypeMx)
           .Answer("d.test", 5, Message::NameData("c.test"))
           .Answer("c.test", 15, Mx(10, "m.test")),
       DnsAnswerKind::kData, true},
      {"NXDOMAIN, recursive", Message(kQr, kRa | 3, "d.test", kDnsTypeMx),
       DnsAnswerKind::kNoSuchName, false},
      {"NXDOMAIN without authority", Message(kQr, 3, "d.test", kDnsTypeMx),
       DnsAnswerKind::kInconclusive, false},
      {"referral",
       Message(kQr, 0, "d.test", kDnsTypeMx).Authority("d.test", 2, Message::NameData("ns.x")),
       DnsAnswerKind::kInconclusive, false},
      {"referral with RA",
       Message(kQr, kRa, "d.test", kDnsTypeMx).Authority("d.test", 2, Message::NameData("ns.x")),
       DnsAnswerKind::kInconclusive, false},
      {"no data with the zone's SOA and NS",
       Message(kQr, kRa, "d.test", kDnsTypeMx)
           .Authority("test", 6, soa)
           .Authority("test", 2, Message::NameData("ns.test")),
       DnsAnswerKind::kNoData, false},
      {"no data, authoritative", Message(kQr | kAa, 0, "d.test", kDnsTypeMx),
       DnsAnswerKind::kNoData, false},
      {"another question", Message(kQr, kRa | 3, "e.test", kDnsTypeMx),
       DnsAnswerKind::kInconclusive, false},
      {"another type", Message(kQr, kRa | 3, "d.test", kDnsTypeA), DnsAnswerKind::kInconclusive,
       false},
      {"truncated", Message(kQr | kTc, kRa | 3, "d.test", kDnsTypeMx), DnsAnswerKind::kInconclusive,
       false},
      {"SERVFAIL", Message(kQr, kRa | 2, "d.test", kDnsTypeMx), DnsAnswerKind::kInconclusive,
       false},
      {"a query, not an answer", Message(0, kRa | 3, "d.test", kDnsTypeMx),
       DnsAnswerKind::kInconclusive, false},
  };
  for (const Case& c : cases) {
    // The question asked is the same for every case, so the replies built for e.test or for type A
    // must fail on the mismatch alone.
    const DnsAnswer answer = c.message.Read("d.test", kDnsTypeMx);
    EXPECT_EQ(answer.kind, c.kind) << c.what;
    EXPECT_EQ(answer.usable_mx, c.usable_mx) << c.what;
  }
}

TEST(ReadDnsAnswerTest, BrokenMessagesAreInconclusiveNeverRead) {
  Message good = Message(kQr, kRa, "d.test", kDnsTypeMx).Answer("d.test", 15, Mx(10, "m.test"));
  const std::string whole = good.text();
  // Every cut of a good answer.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    // The bytes after the cut are still in memory, so a reader that ignored the length would find
    // the good answer and fail the check. The whole message has 44 bytes; the longest cut lacks
    // only the zero that ends the target.
    const DnsAnswer answer = ReadDnsAnswer(reinterpret_cast<const unsigned char*>(whole.data()),
                                           length, "d.test", kDnsTypeMx);
    EXPECT_EQ(answer.kind, DnsAnswerKind::kInconclusive) << length;
  }
  // A compression pointer to itself, as the MX target.
  Message loop = Message(kQr, kRa, "d.test", kDnsTypeMx);
  // Header and question take 12 + 12 = 24 bytes, so the target starts at 24 + 20 = 44, and the
  // pointer C0 2C written there leads back to itself. It must be worked out before Answer() makes
  // the text longer.
  const std::size_t at = loop.text().size() + 8 + 10 + 2;  // owner, fields, preference
  loop.Answer("d.test", 15,
              std::string("\0\x0a", 2) + static_cast<char>(0xC0) + static_cast<char>(at));
  EXPECT_EQ(loop.Read("d.test", kDnsTypeMx).kind, DnsAnswerKind::kInconclusive);
  EXPECT_EQ(ReadDnsAnswer(nullptr, 0, "d.test", kDnsTypeMx).kind, DnsAnswerKind::kInconclusive);
}

}  // namespace
}  // namespace plk
