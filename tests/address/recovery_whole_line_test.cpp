// Damaged lines as they come out of web pages, mail programs and address
// books, through the whole road of the Correct action: recovery, parse and
// the written line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "address/address_line.h"
#include "address/formatter.h"
#include "address/parser.h"
#include "address/recovery.h"
#include "app/text.h"

namespace plk {
namespace {

RecoveryOptions NoOptions() { return {}; }

RecoveryOptions Mailbox() {
  RecoveryOptions options;
  options.add_mailbox = true;
  options.mailbox = u"info";
  return options;
}

RecoveryOptions Subject() {
  RecoveryOptions options;
  options.remove_subject = true;
  return options;
}

RecoveryOptions CustomNospam() {
  RecoveryOptions options;
  options.remove_custom = true;
  options.custom = u"NOSPAM";
  return options;
}

// Each row carries its own options, so lines for different settings share one table and one loop.
// The rows are filled by position, so a new or moved field has to be matched in every row.
struct WholeLineCase {
  // Printed with each failure. All rows run inside a single test, so this text is what tells one
  // failing row from another.
  const char* what;
  RecoveryOptions options;
  std::u16string input;
  std::u16string written;  // empty: the line stays invalid
};

TEST(RecoverLineWholeLine, DamagedLinesAreWrittenClean) {
  const std::vector<WholeLineCase> cases = {
      // HTML
      {"mailto link with a name", NoOptions(),
       u"<a href=\"mailto:john@example.org\">John Smith</a>", u"john@example.org"},
      {"upper-case mailto link", NoOptions(),
       u"<A HREF=\"MAILTO:john@example.org\">john@example.org</A>", u"john@example.org"},
      {"table cell", NoOptions(), u"<td>john@example.org</td>", u"john@example.org"},
      {"font tag", NoOptions(), u"<font color=\"blue\">john@example.org</font>",
       u"john@example.org"},
      {"escaped brackets", NoOptions(), u"&lt;john@example.org&gt;", u"john@example.org"},
      {"escaped quoted name and brackets", NoOptions(),
       u"&quot;John Smith&quot; &lt;john@example.org&gt;", u"\"John Smith\" <john@example.org>"},
      // Mail links
      {"mailto with subject", NoOptions(), u"mailto:john@example.org?subject=Newsletter%20signup",
       u"john@example.org"},
      {"mailto with subject and body", NoOptions(),
       u"mailto:john@example.org?subject=Hi&body=Hello%20there", u"john@example.org"},
      {"named mailto in brackets with subject", NoOptions(),
       u"John Smith <mailto:john@example.org?subject=Hello>", u"John Smith <john@example.org>"},
      {"subject removal on", Subject(), u"john@example.org ?subject=Hello&body=Hi",
       u"john@example.org"},
      {"subject after the brackets, removal on", Subject(),
       u"John Smith <john@example.org>?subject=Hi&x=1", u"John Smith <john@example.org>"},
      // Spelled separators
      {"[at] and [dot]", NoOptions(), u"john [at] example [dot] org", u"john@example.org"},
      {"_at_ and _dot_", NoOptions(), u"john_at_example_dot_org", u"john@example.org"},
      {"_at_ only", NoOptions(), u"john_at_example.org", u"john@example.org"},
      {"spelled in brackets after a name", NoOptions(), u"John Smith <john [at] example [dot] org>",
       u"John Smith <john@example.org>"},
      {"-dot- in a named line", NoOptions(), u"John Smith <john_at_mail-dot-example-dot-com>",
       u"John Smith <john@mail.example.com>"},
      {"spelled with words is not decoded", NoOptions(), u"john at example dot org", u""},
      // Brackets
      {"doubled brackets", NoOptions(), u"<<john@example.org>>", u"john@example.org"},
      {"doubled brackets after a name", NoOptions(), u"John Smith <<john@example.org>>",
       u"John Smith <john@example.org>"},
      {"doubled opening bracket", NoOptions(), u"John Smith <<john@example.org>",
       u"John Smith <john@example.org>"},
      {"stray opening bracket", NoOptions(), u"<john@example.org", u"john@example.org"},
      {"stray closing bracket after a name", NoOptions(), u"John Smith john@example.org>",
       u"john@example.org"},
      {"name glued to the bracket", NoOptions(), u"John Smith<john@example.org>",
       u"John Smith <john@example.org>"},
      {"blanks around the at sign", NoOptions(), u"John Smith <john @ example.org>",
       u"John Smith <john@example.org>"},
      // Names on the wrong side
      {"name in brackets after the address", NoOptions(), u"john@example.org <John Smith>",
       u"\"John Smith\" <john@example.org>"},
      {"name in parentheses after the address", NoOptions(), u"john@example.org (John Smith)",
       u"john@example.org"},
      {"name after the bracketed address", NoOptions(), u"<john@example.org> John Smith",
       u"john@example.org"},
      {"name written last, first", NoOptions(), u"Smith, John <john@example.com>",
       u"John <john@example.com>"},
      {"quoted name with a comma", NoOptions(), u"\"Smith, John\" <john@example.com>",
       u"\"Smith, John\" <john@example.com>"},
      {"quoted address as the name", NoOptions(), u"\"john@example.org\" <john@example.org>",
       u"john@example.org"},
      {"quoted address followed by text", NoOptions(), u"\"john@example.org\" (home)",
       u"john@example.org"},
      // Two addresses on one line
      {"separated by ;", NoOptions(), u"jane@example.org; john@example.org", u"jane@example.org"},
      {"separated by ,", NoOptions(), u"john.smith@example.com, jane.doe@example.com",
       u"john.smith@example.com"},
      {"two named addresses", NoOptions(),
       u"John Smith <john@example.org>, Jane Doe <jane@example.org>",
       u"John Smith <john@example.org>"},
      {"two quoted named addresses", NoOptions(),
       u"\"John Smith\" <john@example.org>; \"Jane Doe\" <jane@example.org>",
       u"\"John Smith\" <john@example.org>"},
      {"same domain twice: the last stays", NoOptions(), u"jane@example.org john@example.org",
       u"john@example.org"},
      {"run together", NoOptions(), u"john@example.orgjane@example.org", u"john@example.org"},
      {"telephone number first", NoOptions(), u"Tel. 555-1234, john@example.com",
       u"john@example.com"},
      {"long description first: its first letter is not glued on", NoOptions(),
       u"Sales office in London;john@example.org", u"john@example.org"},
      {"long first address, short second: the second stays, unchanged", NoOptions(),
       u"john.smith@example.com,jane@example.org", u"jane@example.org"},
      // Web addresses
      {"web address after the address", NoOptions(), u"john@example.org http://www.example.org",
       u"john@example.org"},
      {"text glued after .com", NoOptions(), u"john@example.comJohn Smith", u"john@example.com"},
      // Bare domains
      {"bare domain, mailbox on", Mailbox(), u"example.org", u"info@example.org"},
      {"bare www. domain, mailbox on", Mailbox(), u"www.example.org", u"info@www.example.org"},
      {"bracketed web address, mailbox on", Mailbox(), u"<http://www.example.org/>",
       u"info@example.org"},
      {"named web address with a path, mailbox on", Mailbox(),
       u"Example Shop <http://www.example.org/contact.html>", u"Example Shop <info@example.org>"},
      {"named www. domain, mailbox on", Mailbox(), u"Example Shop <www.example.org>",
       u"Example Shop <info@example.org>"},
      {"bare web address, mailbox on", Mailbox(), u"http://www.example.org", u""},
      {"bare domain, mailbox off", NoOptions(), u"www.example.org", u""},
      // Anti-spam words
      {"fake suffix", NoOptions(), u"john@example.org.nospam", u"john@example.org"},
      {"fake suffix in brackets", NoOptions(), u"John Smith <john@example.org.invalid>",
       u"John Smith <john@example.org>"},
      {"long fake suffix", NoOptions(), u"john@example.org.no.spam.please", u"john@example.org"},
      {"spam-trap domain", NoOptions(), u"john@LDP_NO_SPAM.example.org", u"john@example.org"},
      {"custom NOSPAM word", CustomNospam(), u"johnNOSPAM@example.org", u"john@example.org"},
      {"custom NOSPAM word, removal off", NoOptions(), u"johnNOSPAM@example.org",
       u"johnNOSPAM@example.org"},
      // Percent codes
      {"%40 and %20", NoOptions(), u"John%20Smith <john%40example.org>",
       u"John Smith <john@example.org>"},
      {"leading %20", NoOptions(), u"%20john@example.org", u"john@example.org"},
      // Prefixes and marks
      {"label glued to the address", NoOptions(), u"E-mail:john@example.org", u"john@example.org"},
      {"label before the address", NoOptions(), u"Contact: john@example.org", u"john@example.org"},
      {"trailing ;", NoOptions(), u"john@example.org;", u"john@example.org"},
      // Clean lines stay as they are
      {"clean bare", NoOptions(), u"john@example.org", u"john@example.org"},
      {"clean named", NoOptions(), u"John Smith <john@example.org>",
       u"John Smith <john@example.org>"},
      {"clean quoted", NoOptions(), u"\"John Smith\" <john.smith@example.com>",
       u"\"John Smith\" <john.smith@example.com>"},
      {"letter case kept", NoOptions(), u"JOHN@EXAMPLE.ORG", u"JOHN@EXAMPLE.ORG"},
      {"non-ASCII name", NoOptions(), u"J\u00f6rg M\u00fcller <joerg@example.de>",
       u"J\u00f6rg M\u00fcller <joerg@example.de>"},
  };
  for (const WholeLineCase& c : cases) {
    // Recovery rewrites the line in place, so it gets a copy. The untouched input is still needed
    // for the failure message.
    std::u16string line = c.input;
    RecoverLine(line, c.options);
    // Declared inside the loop so that nothing parsed from one row can reach the next.
    AddressLine record;
    const bool valid = ParseLine(line, record, nullptr);
    // Stays empty when the parser rejects the line, which is what rows such as "john at example
    // dot org" expect. A rejected line that should have been valid then fails in the comparison
    // below.
    std::u16string written;
    if (valid) {
      // The formatter gets the recovered line that the record was parsed from, not the row's
      // input. EXPECT rather than ASSERT lets the comparison and the remaining rows run after a
      // failure.
      EXPECT_TRUE(FormatLine(record, line, written)) << c.what;
    }
    // Compared as UTF-8 so that a mismatch prints as readable text. The recovered line in the
    // message shows where to look: if it is already wrong, the fault lies in recovery, otherwise
    // in parsing or formatting.
    EXPECT_EQ(Utf16ToUtf8(written), Utf16ToUtf8(c.written))
        << c.what << "\n  input     " << Utf16ToUtf8(c.input) << "\n  recovered "
        << Utf16ToUtf8(line);
  }
}

}  // namespace
}  // namespace plk

