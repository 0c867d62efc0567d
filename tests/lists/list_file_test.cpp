/*
 * Checks the text file class that reads and writes address lists, and the codecs under it, by
 * exact bytes on disk and exact UTF-16 text in memory. Reading tests write raw bytes, then compare
 * lines, positions and line ends; writing tests compare the bytes that come out; round trips copy
 * a file through both directions and want it back unchanged. Opening is also tried on a file
 * system that fails one chosen call at a time. The codec tests call Decode and Encode directly and
 * check what becomes '#' and how it is counted.
 */
#include "lists/list_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/faulty_file_system.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

std::shared_ptr<const TextCodec> Utf8() { return CodecForCodePage(kCodePageUtf8); }

// SetCodePage is called only when a code page is passed; with the default of -1 the codec alone
// decides. The EXPECT checks mark the calling test as failed but do not stop it, so the caller
// still gets a vector, perhaps an empty one.
std::vector<std::u16string> ReadAllLines(const std::filesystem::path& path,
                                         std::shared_ptr<const TextCodec> codec = Utf8(),
                                         int code_page = -1) {
  CStdioFileEx file(std::move(codec));
  EXPECT_TRUE(file.Open(PathToUtf16(path), CStdioFileEx::modeRead | CStdioFileEx::typeText));
  if (code_page != -1) {
    EXPECT_TRUE(file.SetCodePage(code_page));
  }
  std::vector<std::u16string> lines;
  std::u16string line;
  while (file.ReadLine(line)) lines.push_back(line);
  // A read error would end the loop just as the end of the file does and pass for a shorter list.
  EXPECT_FALSE(file.failed());
  return lines;
}

TEST(ListFileRead, LineEndRules) {
  // Some literals are split after a hex escape because the escape would swallow a following hex
  // digit: "\xFFa" would be read as one escape.
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::u16string> lines;
  } cases[] = {
      {"crlf", "a@x.org\r\nb@x.org\r\n", {u"a@x.org", u"b@x.org"}},
      {"lf only", "a@x.org\nb@x.org\n", {u"a@x.org", u"b@x.org"}},
      {"no final line feed", "a@x.org\nlast", {u"a@x.org", u"last"}},
      {"two carriage returns keep one", "a\r\r\nb", {u"a\r", u"b"}},
      {"empty lines", "\n\r\n\n", {u"", u"", u""}},
      {"empty file", "", {}},
      {"one byte", "x", {u"x"}},
      {"big-endian mark is just bytes",
       "\xFE\xFF"
       "a",
       {u"\xFE\xFF"
        u"a"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteBytes(dir / "list.txt", c.bytes);
    // Bytes outside ASCII are read as Latin-1 here so that the test can name them.
    const auto lines = ReadAllLines(dir / "list.txt", CodecForCodePage(28591));
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST(ListFileRead, Utf16LittleEndianWithMark) {
  TempDir dir;
  // The lengths are needed because of the zero bytes. The bytes 14 04, low byte first, are the
  // unit 0x0414 expected as the second line.
  const std::string bytes = std::string("\xFF\xFE", 2) + std::string("a\0@\0x\0\r\0\n\0", 10) +
                            std::string("\x14\x04\r\0\n\0", 6);
  WriteBytes(dir / "u16.txt", bytes);
  CStdioFileEx file(Utf8());
  ASSERT_TRUE(file.Open(dir.U16Path("u16.txt"), CStdioFileEx::modeRead));
  // The mark in the file decides this: the codec passed in is UTF-8 and no mode flag asks for
  // Unicode.
  EXPECT_TRUE(file.unicode());
  std::u16string line;
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line, u"a@x");
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line, u"\u0414");
  EXPECT_FALSE(file.ReadLine(line));
  // Read again after a seek to the start: the mark is skipped again.
  ASSERT_TRUE(file.Seek(0, CStdioFileEx::begin));
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line, u"a@x");
}

TEST(ListFileRead, Utf16WithOddByteCountDoesNotCrash) {
  TempDir dir;
  // Nine bytes: the mark, the units for "a", line feed and "b", and one byte that has no partner.
  WriteBytes(dir / "odd.txt", std::string("\xFF\xFE"
                                          "a\0\n\0b\0c",
                                          9));
  const auto lines = ReadAllLines(dir / "odd.txt");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], u"a");
  // Just the first character is compared, so the test leaves open what becomes of the single byte
  // after it.
  EXPECT_EQ(lines[1].substr(0, 1), u"b");
}

TEST(ListFileRead, PositionsAllowReadingALineAgain) {
  TempDir dir;
  WriteBytes(dir / "list.txt", "first\r\nsecond\r\nthird");
  CStdioFileEx file(Utf8());
  ASSERT_TRUE(file.Open(dir.U16Path("list.txt"), CStdioFileEx::modeRead));
  std::vector<std::int64_t> positions;
  std::u16string line;
  while (true) {
    positions.push_back(file.GetPosition());
    if (!file.ReadLine(line)) break;
  }
  // "first" with CR LF takes 7 bytes, "second" 8 more, "third" 5 more. The fourth value is the end
  // of the file, stored before the read that failed.
  EXPECT_EQ(positions, (std::vector<std::int64_t>{0, 7, 15, 20}));
  // The reader has already hit the end here, so the seek must also make it read again.
  ASSERT_TRUE(file.Seek(7, CStdioFileEx::begin));
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line, u"second");
}

TEST(ListFileRead, Utf8MarkIsSkippedOnlyWhenPresent) {
  TempDir dir;
  WriteBytes(dir / "bom.txt", "\xEF\xBB\xBF.com\n.org\n");
  WriteBytes(dir / "nobom.txt", ".com\n.org\n");
  // SetCodePage comes after Open and before the first read, while the mark is still unread.
  EXPECT_EQ(ReadAllLines(dir / "bom.txt", Utf8(), kCodePageUtf8),
            (std::vector<std::u16string>{u".com", u".org"}));
  // Without a mark the first line is kept whole.
  EXPECT_EQ(ReadAllLines(dir / "nobom.txt", Utf8(), kCodePageUtf8),
            (std::vector<std::u16string>{u".com", u".org"}));
  // In a single-byte code page a UTF-8 mark is three characters of the line.
  const auto latin = ReadAllLines(dir / "bom.txt", CodecForCodePage(1252));
  EXPECT_EQ(latin[0], u"\u00EF\u00BB\u00BF.com");
}

TEST(ListFileRead, TenMegabyteLineIsReadWhole) {
  TempDir dir;
  std::string big(10 * 1024 * 1024, 'a');
  // A right length alone would not show pieces joined in the wrong order; the '@' must still be at
  // its own index after reading.
  big[5 * 1024 * 1024] = '@';
  WriteBytes(dir / "big.txt", "x\n" + big + "\r\ny\n");
  const auto lines = ReadAllLines(dir / "big.txt");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].size(), big.size());
  EXPECT_EQ(lines[1][5 * 1024 * 1024], u'@');
  EXPECT_EQ(lines[2], u"y");
}

TEST(ListFileRead, DirectoryIsNotOpened) {
  TempDir dir;
  CStdioFileEx file(Utf8());
  // On Linux a directory can be opened for reading with a plain open call, so success of that call
  // alone is not enough to accept the path.
  EXPECT_FALSE(file.Open(PathToUtf16(dir.path()), CStdioFileEx::modeRead));
  EXPECT_FALSE(file.Open(dir.U16Path("missing.txt"), CStdioFileEx::modeRead));
}

// Whichever call of opening a file for reading fails, the file is either not
// opened or read from its first byte: never read from where the look at its
// byte-order mark left it.
TEST(ListFileRead, AFailedCallOfOpeningNeverLosesTheFirstBytes) {
  TempDir dir;
  testing::WriteBytes(dir.path() / "list.txt", "ab@example.org\r\nc@example.org\r\n");
  // A run without a fault counts the calls that opening makes. The loop then fails them one by
  // one: with a count of 4 it would run with fail_call 1, 2, 3 and 4.
  testing::FaultyFileSystem counter;
  counter.counting = true;
  {
    CStdioFileEx file(Utf8(), &counter);
    ASSERT_TRUE(file.Open(dir.U16Path("list.txt"), CStdioFileEx::modeRead));
  }
  ASSERT_GE(counter.calls, 4);  // open, status, look, back to the start
  for (int call = 1; call <= counter.calls; ++call) {
    SCOPED_TRACE(call);
    testing::FaultyFileSystem fs;
    fs.counting = true;
    fs.fail_call = call;
    CStdioFileEx file(Utf8(), &fs);
    // Refusing to open is a right answer to a fault. An Open that reports success has to prove
    // below that no byte was lost.
    if (!file.Open(dir.U16Path("list.txt"), CStdioFileEx::modeRead)) continue;
    // The fault is aimed at the calls of Open, so those of the read below are not to be counted.
    fs.counting = false;
    std::u16string line;
    ASSERT_TRUE(file.ReadLine(line));
    // If two bytes had been read in search of a mark and the way back had failed unnoticed, this
    // line would be "@example.org".
    EXPECT_EQ(line, u"ab@example.org");
  }
}

// Reads every line of `in` and writes it back with CR LF.
void CopyThrough(const std::filesystem::path& in, const std::filesystem::path& out,
                 std::shared_ptr<const TextCodec> codec) {
  // Both sides share one codec, so a byte it cannot decode has to come out of encoding as it went
  // in. A failed ASSERT leaves this function only; the caller goes on to its comparison.
  CStdioFileEx reader(codec);
  CStdioFileEx writer(codec);
  ASSERT_TRUE(reader.Open(PathToUtf16(in), CStdioFileEx::modeRead));
  ASSERT_TRUE(writer.Open(PathToUtf16(out), CStdioFileEx::modeCreate | CStdioFileEx::modeWrite));
  std::u16string line;
  while (reader.ReadLine(line)) ASSERT_TRUE(writer.WriteLine(line));
  // Buffered bytes may go out as late as this, so the copy is complete only if Close succeeds.
  EXPECT_TRUE(writer.Close());
}

TEST(ListFileRoundTrip, InvalidUtf8PassesThroughByteForByte) {
  TempDir dir;
  // Three kinds of bad UTF-8: bytes that cannot start a character, a three-byte sequence cut after
  // two, and an encoded surrogate. Every line ends in CR LF because that is what the copy writes;
  // a bare line feed would come back changed.
  const std::string bytes =
      "caf\xC3\xA9 <a@x.org>\r\n\x80\xFF broken \xE2\x82 seq\r\n\xED\xA0\x80 surrogate\r\n";
  WriteBytes(dir / "in.txt", bytes);
  CopyThrough(dir / "in.txt", dir / "out.txt", Utf8());
  EXPECT_EQ(ReadBytes(dir / "out.txt"), bytes);
}

TEST(ListFileRoundTrip, Cp1252FileIsIdentical) {
  TempDir dir;
  std::string bytes;
  // CR and LF are left out because they would act as line ends. A break follows each multiple of
  // 32 up to 224, and the last one is added after the loop, so 253 byte values stand in eight
  // lines. Among them are values that code page 1252 does not assign, such as 0x81; they must
  // survive too.
  for (int b = 1; b < 256; ++b) {
    if (b == '\n' || b == '\r') continue;
    bytes.push_back(static_cast<char>(b));
    if (b % 32 == 0) bytes += "\r\n";
  }
  bytes += "\r\n";
  WriteBytes(dir / "in.txt", bytes);
  const auto cp1252 = CodecForCodePage(1252);
  ASSERT_NE(cp1252, nullptr);
  CopyThrough(dir / "in.txt", dir / "out.txt", cp1252);
  EXPECT_EQ(ReadBytes(dir / "out.txt"), bytes);
  // The euro sign is byte 0x80 in this code page.
  WriteBytes(dir / "euro.txt", "\x80\n");
  EXPECT_EQ(ReadAllLines(dir / "euro.txt", cp1252)[0], u"\u20AC");
}

TEST(ListFileWrite, UnrepresentableCharactersBecomeHash) {
  TempDir dir;
  CStdioFileEx file(CodecForCodePage(1252));
  ASSERT_TRUE(
      file.Open(dir.U16Path("out.txt"), CStdioFileEx::modeCreate | CStdioFileEx::modeWrite));
  ASSERT_TRUE(file.WriteLine(u"\u0414john@x.org \u00E9"));
  ASSERT_TRUE(file.Close());
  // U+0414 has no byte in code page 1252 and is replaced; U+00E9 has one, 0xE9, and stays.
  EXPECT_EQ(ReadBytes(dir / "out.txt"), "#john@x.org \xE9\r\n");
}

TEST(ListFileWrite, UnicodeModeWritesMarkAndWideLineEnds) {
  TempDir dir;
  CStdioFileEx file(Utf8());
  ASSERT_TRUE(file.Open(dir.U16Path("u.txt"), CStdioFileEx::modeCreate | CStdioFileEx::modeWrite |
                                                  CStdioFileEx::modeWriteUnicode));
  ASSERT_TRUE(file.WriteLine(u"a"));
  ASSERT_TRUE(file.Close());
  // Four units make the eight bytes: the mark, "a", CR and LF. The mode flag outranks the UTF-8
  // codec given to the constructor.
  EXPECT_EQ(ReadBytes(dir / "u.txt"), std::string("\xFF\xFE"
                                                  "a\0\r\0\n\0",
                                                  8));
}

TEST(ListFileWrite, Utf8MarkOnlyWhenAskedAndOnlyAtOffsetZero) {
  TempDir dir;
  {
    // There is no Close call: the file object ends with the block, and the bytes read afterwards
    // show that its text has been written by then.
    CStdioFileEx file(Utf8());
    ASSERT_TRUE(
        file.Open(dir.U16Path("a.txt"), CStdioFileEx::modeCreate | CStdioFileEx::modeWrite));
    file.WriteLine(u"x");
  }
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "x\r\n");  // the program's code page: no mark
  // Round one starts with an empty file, so the mark goes in front of "y" and the file is 6 bytes
  // long. Round two keeps those bytes through modeNoTruncate and writes at offset 6, where no mark
  // belongs.
  for (int round = 0; round < 2; ++round) {
    CStdioFileEx file(Utf8());
    ASSERT_TRUE(file.Open(dir.U16Path("b.txt"), CStdioFileEx::modeCreate | CStdioFileEx::modeWrite |
                                                    CStdioFileEx::modeNoTruncate));
    // This call is what asks for the mark; the same codec given to the constructor alone wrote
    // none to a.txt.
    ASSERT_TRUE(file.SetCodePage(kCodePageUtf8));
    file.Seek(0, CStdioFileEx::end);
    file.WriteLine(u"y");
  }
  // Appending at the end of existing text writes no second mark.
  EXPECT_EQ(ReadBytes(dir / "b.txt"), "\xEF\xBB\xBFy\r\ny\r\n");
}

TEST(ListFileLineEnd, FirstLineDecides) {
  const std::string long_line(300 * 1024, 'x');  // longer than one read chunk
  // Where a second line end follows, it is often of the other kind, so taking the last one seen
  // would fail. In the final case the bytes 0D 01 are the single unit 0x010D, followed by a plain
  // line feed. A file without any line end reports LF.
  const struct {
    const char* name;
    std::string bytes;
    LineEnd end;
  } cases[] = {
      {"lf", "a@x.org\nb@x.org\r\n", LineEnd::kLf},
      {"crlf", "a@x.org\r\nb@x.org\n", LineEnd::kCrLf},
      {"empty first line lf", "\nb@x.org\r\n", LineEnd::kLf},
      {"empty first line crlf", "\r\nb@x.org\n", LineEnd::kCrLf},
      {"no line end at all", "a@x.org", LineEnd::kLf},
      {"utf-8 mark then crlf",
       "\xEF\xBB\xBF"
       "a\r\n",
       LineEnd::kCrLf},
      {"long first line crlf", long_line + "\r\nb\n", LineEnd::kCrLf},
      {"utf-16 lf",
       std::string("\xFF\xFE"
                   "a\0\n\0\r\0\n\0",
                   10),
       LineEnd::kLf},
      {"utf-16 crlf",
       std::string("\xFF\xFE"
                   "a\0\r\0\n\0",
                   8),
       LineEnd::kCrLf},
      // A CR byte that is half of another UTF-16 unit is no CR.
      {"utf-16 unit ending in 0d",
       std::string("\xFF\xFE"
                   "\x0D\x01\n\0",
                   6),
       LineEnd::kLf},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir / "list.txt", c.bytes);
    CStdioFileEx file(Utf8());
    ASSERT_TRUE(file.Open(dir.U16Path("list.txt"), CStdioFileEx::modeRead));
    std::u16string line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(file.line_end(), c.end);
    // Reading on, or again from the start, does not change it.
    while (file.ReadLine(line)) {
    }
    EXPECT_EQ(file.line_end(), c.end);
    // The line end found must also outlast a seek, after which the first line is read a second
    // time.
    file.Seek(0, CStdioFileEx::begin);
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(file.line_end(), c.end);
  }
}

TEST(ListFileLineEnd, WriteLineUsesTheChosenLineEnd) {
  TempDir dir;
  for (const LineEnd end : {LineEnd::kLf, LineEnd::kCrLf}) {
    CStdioFileEx file(Utf8());
    ASSERT_TRUE(
        file.Open(dir.U16Path("out.txt"), CStdioFileEx::modeCreate | CStdioFileEx::modeWrite));
    EXPECT_EQ(file.line_end(), LineEnd::kCrLf);  // unless chosen
    // The choice is made after Open and before the first line, so it holds for both lines.
    file.SetLineEnd(end);
    ASSERT_TRUE(file.WriteLine(u"a"));
    ASSERT_TRUE(file.WriteLine(u"b"));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadBytes(dir / "out.txt"), end == LineEnd::kLf ? "a\nb\n" : "a\r\nb\r\n");
  }
  // Only a CR directly before an LF is dropped; the lone one between "b" and "c" stays.
  EXPECT_EQ(WithLfLineBreaks(u"a\r\nb\rc\n\r\n"), u"a\nb\rc\n\n");
}

TEST(ListFileWrite, FullDiskIsReportedNotThrown) {
  CStdioFileEx file(Utf8());
  // On Linux this device can be opened, but every write to it fails with ENOSPC.
  ASSERT_TRUE(file.Open(u"/dev/full", CStdioFileEx::modeWrite));
  // The result is not checked because the line may still sit in a buffer; the error has to show at
  // Close at the latest.
  file.WriteLine(u"john@example.org");
  EXPECT_FALSE(file.Close());
  EXPECT_TRUE(file.failed());
  EXPECT_EQ(file.error(), ENOSPC);
}

TEST(CodePages, KnownAndUnknownNumbers) {
  for (int cp : {65001, 1250, 1251, 1252, 28591, 28605, 20866, 932, 936, 949, 950, 437, 866}) {
    EXPECT_NE(CodecForCodePage(cp), nullptr) << cp;
  }
  // An unknown number gives a null pointer, so a caller must test the result before using it.
  EXPECT_EQ(CodecForCodePage(12345), nullptr);
  // This is the name glibc reports for plain ASCII in the C locale. Its text is valid UTF-8 as it
  // stands, so UTF-8 is the wider choice.
  EXPECT_EQ(CodecForCodeSet("ANSI_X3.4-1968")->code_page(), kCodePageUtf8);
  EXPECT_EQ(CodecForCodeSet("UTF-8")->code_page(), kCodePageUtf8);
  EXPECT_EQ(CodecForCodeSet("ISO-8859-15")->code_page(), 28605);
}

TEST(CodePages, MultiByteCodePageRoundTripsAndKeepsBadBytes) {
  const auto sjis = CodecForCodePage(932);
  ASSERT_NE(sjis, nullptr);
  // The second byte of the second character, 0x7B, is also the ASCII code of '{', so lead and
  // trail bytes must be read as pairs.
  const std::string bytes = "\x93\xFA\x96\x7B a@x.org \xFF";  // 日本, then a stray byte
  std::u16string text;
  sjis->Decode(bytes, text);
  EXPECT_EQ(text.substr(0, 2), u"\u65E5\u672C");
  std::string back;
  sjis->Encode(text, back);
  EXPECT_EQ(back, bytes);
  std::string hash;
  sjis->Encode(u"\u00E9x", hash);  // Shift-JIS has no e with acute accent
  EXPECT_EQ(hash, "#x");
}

TEST(CodePages, EncodeCountsWhatItWritesAsHash) {
  // A byte that could not be decoded is held as 0xDC00 plus its value, so 0xDCFF goes out as FF
  // and is not counted. A surrogate pair is one character of four UTF-8 bytes, while 0xD800
  // without its partner becomes one '#'.
  const struct {
    int code_page;
    std::u16string text;
    std::string bytes;
    std::size_t replaced;
  } cases[] = {
      {1252, u"J\u00F6rg <j@x.org>", "J\xF6rg <j@x.org>", 0},
      {1252, u"\u0418\u0432\u0430\u043D <i@x.org>", "#### <i@x.org>", 4},
      {1252, u"\xDC80\xDCFF", "\x80\xFF", 0},  // bytes kept from decoding are no loss
      {932, u"\u65E5\u00E9\u00E9x", "\x93\xFA##x", 2},
      {932, u"\xDCFFx", "\xFFx", 0},
      {65001, u"\u0418\xD800x", "\xD0\x98#x", 1},  // a lone surrogate
      {65001, u"\U0001F600", "\xF0\x9F\x98\x80", 0},
  };
  for (const auto& c : cases) {
    const auto codec = CodecForCodePage(c.code_page);
    ASSERT_NE(codec, nullptr) << c.code_page;
    // Encode must append to its output and leave what is already there, hence the text put in
    // first.
    std::string out = "kept";
    EXPECT_EQ(codec->Encode(c.text, out), c.replaced) << c.code_page << " " << c.bytes;
    EXPECT_EQ(out, "kept" + c.bytes) << c.code_page;
  }
}

TEST(ListFile, CountsTheLinesWrittenAndWhereTheFirstHashWent) {
  TempDir dir;
  CStdioFileEx file(CodecForCodePage(1252));
  ASSERT_TRUE(
      file.Open(dir.U16Path("out.txt"), CStdioFileEx::modeCreate | CStdioFileEx::modeWrite));
  EXPECT_TRUE(file.WriteLine(u"a@x.org"));
  EXPECT_TRUE(file.WriteLine(u"J\u00F6rg <j@x.org>"));
  EXPECT_EQ(file.encoded().replaced, 0u);
  EXPECT_TRUE(file.WriteText(u"\u0418\u0432 "));
  EXPECT_TRUE(file.WriteLine(u"\u0430\u043D <i@x.org>"));
  // Lines encoded elsewhere: the second of these two had three.
  EncodedLines encoded;
  // One Add per line, giving the number of characters replaced in it; these two calls describe the
  // two lines of bytes written next.
  encoded.Add(0);
  encoded.Add(3);
  EXPECT_TRUE(file.WriteEncoded("b@x.org\r\n### <c@x.org>\r\n", encoded));
  EXPECT_TRUE(file.WriteLine(u"\u0418 <d@x.org>"));
  EXPECT_EQ(file.encoded().lines, 6u);
  EXPECT_EQ(file.encoded().replaced, 8u);
  EXPECT_EQ(file.encoded().first_replaced, 3u);
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(ReadBytes(dir / "out.txt"),
            "a@x.org\r\nJ\xF6rg <j@x.org>\r\n## ## <i@x.org>\r\nb@x.org\r\n### <c@x.org>\r\n"
            "# <d@x.org>\r\n");

  // Where the first loss is in lines encoded elsewhere.
  CStdioFileEx other(CodecForCodePage(1252));
  ASSERT_TRUE(
      other.Open(dir.U16Path("other.txt"), CStdioFileEx::modeCreate | CStdioFileEx::modeWrite));
  EXPECT_TRUE(other.WriteLine(u"a@x.org"));
  EXPECT_TRUE(other.WriteEncoded("b@x.org\r\n### <c@x.org>\r\n", encoded));
  // Line numbers start at 1: one line was written before, and the loss is in the second of the
  // added ones, so 1 + 2 = 3.
  EXPECT_EQ(other.encoded().first_replaced, 3u);
  EXPECT_EQ(other.encoded().replaced, 3u);
}

TEST(CodePages, ProgramCodePageSetting) {
  MemorySettingsStore store;
  AppSettings settings(&store);
  settings.SetInt("CodePage", 1251);
  EXPECT_EQ(ProgramCodec(settings)->code_page(), 1251);
  settings.SetInt("CodePage", 99999);  // unknown: the locale's
  // This compares pointers, so the fallback must be the very codec object that LocaleCodec
  // returns.
  EXPECT_EQ(ProgramCodec(settings), LocaleCodec());
}

}  // namespace
}  // namespace plk
