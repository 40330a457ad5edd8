/*
 * Checks how PSF console fonts become the 256 glyphs of code page 437. PsfBuilder produces font
 * bytes in memory, parsePsf reads them into glyphs and a map from code point to glyph, and
 * codePageGlyphs picks one glyph per character from that map. The FontFiles tests put such bytes
 * on disk to cover readFontFile and the search through a path list in loadCodePageGlyphs. Failures
 * are reported as FontError, whose text messageOf extracts, so the tests also hold the wording of
 * each refusal. The last test depends on a standard font being installed.
 */
#include "ui/window/psf_font.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/in_child.h"
#include "ui/cp437.h"
#include "ui/window/psf_builder.h"

namespace vextral {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using test::PsfBuilder;

enum class Format { Psf1, Psf2 };

std::vector<std::uint8_t> build(const PsfBuilder& font, Format format) {
  return format == Format::Psf1 ? font.psf1() : font.psf2();
}

// The fallback text matches none of the expected reasons, so an action that fails to throw shows
// up as a failed match. Exceptions other than FontError pass through and fail the test.
std::string messageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const FontError& e) {
    return e.what();
  }
  return "(no FontError)";
}

class EitherFormat : public ::testing::TestWithParam<Format> {};

TEST_P(EitherFormat, CodePageGlyphsComeThroughTheUnicodeTableNotTheGlyphOrder) {
  const CodePageGlyphs glyphs = codePageGlyphs(parsePsf(build(PsfBuilder::reversedCodePage(), GetParam())));
  // The font is stored in reverse, so 'A' (65) must come from glyph 190. A reader that took glyph
  // 65 would fail on the pattern.
  for (int ch = 1; ch < 256; ++ch) {
    ASSERT_EQ(glyphs[ch], PsfBuilder::patternOf(255 - ch)) << "character " << ch;
  }
  // Character 0 shows as a space, so it gets the glyph of the space.
  EXPECT_EQ(glyphs[0], glyphs[' ']);
}

TEST_P(EitherFormat, TheFirstGlyphListedForACharacterIsTheOneUsed) {
  PsfBuilder font = PsfBuilder::reversedCodePage();
  font.table[0].push_back(U'A');  // glyph 0 is character 255's; 'A' is listed later too
  const PsfFont parsed = parsePsf(build(font, GetParam()));
  // Both glyph 0 and glyph 190 now list 'A'. The lower glyph number wins, because a later entry
  // does not replace an earlier one.
  EXPECT_EQ(parsed.glyphOf.at(U'A'), 0u);
}

TEST_P(EitherFormat, CombiningSequencesDoNotStandForSingleCharacters) {
  PsfBuilder font = PsfBuilder::reversedCodePage();
  // The second sequence holds just one code point, so only the separator before it marks it as a
  // sequence. U+2126 stands nowhere else in the font and must therefore be absent from the map.
  font.sequences[3] = {U"\u00C5\u0301", U"\u2126"};
  const PsfFont parsed = parsePsf(build(font, GetParam()));
  EXPECT_EQ(parsed.glyphOf.count(U'\u2126'), 0u);
  EXPECT_EQ(parsed.glyphOf.count(U'\u0301'), 0u);
  // U+00C5 is character 0x8F, 143 in decimal, so its own glyph is 255 - 143 = 112.
  EXPECT_EQ(parsed.glyphOf.at(U'\u00C5'), 255u - 0x8F);  // its own glyph, not glyph 3
}

TEST_P(EitherFormat, AFontLackingACodePageCharacterIsRefusedNamingIt) {
  PsfBuilder font = PsfBuilder::reversedCodePage();
  font.table[255 - 1].clear();     // character 1, the smiling face
  font.table[255 - 0xDB].clear();  // the full block
  // Parsing succeeds despite the gaps. Only codePageGlyphs needs the full set, and it reports all
  // the missing characters together, not just the first.
  const PsfFont parsed = parsePsf(build(font, GetParam()));
  EXPECT_THAT(messageOf([&] { codePageGlyphs(parsed); }),
              AllOf(HasSubstr("lacks 2"), HasSubstr("U+263A"), HasSubstr("U+2588")));
}

TEST_P(EitherFormat, ACutShortTableIsRefused) {
  std::vector<std::uint8_t> bytes = build(PsfBuilder::reversedCodePage(), GetParam());
  // In both formats this removes at least the terminator of the last glyph's entry, so the reader
  // meets the end of the data inside the table.
  bytes.resize(bytes.size() - 3);
  EXPECT_THAT(messageOf([&] { parsePsf(bytes); }), HasSubstr("cut short"));
}

TEST_P(EitherFormat, CutShortGlyphsAreRefused) {
  std::vector<std::uint8_t> bytes = build(PsfBuilder::reversedCodePage(), GetParam());
  // Keeps the header, 4 bytes for PSF1 and 32 for PSF2, and 100 of the 256 glyphs at 16 bytes
  // each. The data ends before the Unicode table begins.
  bytes.resize(GetParam() == Format::Psf1 ? 4 + 100 * 16 : 32 + 100 * 16);
  EXPECT_THAT(messageOf([&] { parsePsf(bytes); }), HasSubstr("cut short"));
}

INSTANTIATE_TEST_SUITE_P(Psf, EitherFormat, ::testing::Values(Format::Psf1, Format::Psf2),
                         [](const auto& info) { return info.param == Format::Psf1 ? "Psf1" : "Psf2"; });

TEST(PsfFont, Psf1With512GlyphsReadsTheTableAfterAllOfThem) {
  PsfBuilder font = PsfBuilder::reversedCodePage();
  // With 512 entries the builder sets the mode bit for 512 glyphs. The table then starts after 512
  // * 16 = 8192 glyph bytes; a reader that assumed 256 would take bitmap rows for code points.
  font.table.resize(512);
  font.table[400] = {U'\u0416'};
  const PsfFont parsed = parsePsf(font.psf1());
  EXPECT_EQ(parsed.glyphs.size(), 512u);
  EXPECT_EQ(parsed.glyphOf.at(U'\u0416'), 400u);
  EXPECT_EQ(parsed.glyphOf.at(U'A'), 255u - 'A');
}

TEST(PsfFont, Psf2HeaderSizeDecidesWhereTheGlyphsBegin) {
  std::vector<std::uint8_t> bytes = PsfBuilder::reversedCodePage().psf2();
  // Byte 8 is the low byte of the little-endian header size. The padding goes in at offset 32,
  // where the glyphs used to start, so a reader with a fixed 32-byte header would see every glyph
  // shifted by eight rows.
  bytes[8] = 40;  // header of 40 bytes: eight padding bytes before the glyphs
  bytes.insert(bytes.begin() + 32, 8, 0xAA);
  EXPECT_EQ(codePageGlyphs(parsePsf(bytes))['A'], PsfBuilder::patternOf(255 - 'A'));
}

struct RefusedFont {
  const char* name;
  std::vector<std::uint8_t> bytes;
  // Only a part of the message, looked for as a substring.
  const char* reason;
};

std::vector<RefusedFont> refusedFonts() {
  const PsfBuilder font = PsfBuilder::reversedCodePage();
  std::vector<std::uint8_t> psf1WithoutTable = font.psf1();
  // Byte 2 is the PSF1 mode. Clearing it drops the table flag while the table bytes remain, so the
  // flag alone must decide.
  psf1WithoutTable[2] = 0x00;
  std::vector<std::uint8_t> psf2WithoutTable = font.psf2();
  psf2WithoutTable[12] = 0x00;
  std::vector<std::uint8_t> psf2BadUtf8 = font.psf2();
  // The table follows the 32-byte header and 256 glyphs of 16 bytes, so this is offset 4128, the
  // first byte of glyph 0's entry.
  psf2BadUtf8[32 + 256 * 16] = 0x80;  // a continuation byte where a character begins
  std::vector<std::uint8_t> psf2HugeCount = font.psf2();
  // Byte 19 is the highest byte of the glyph count, which becomes 0x7F000100. At 16 bytes a glyph
  // that size no longer fits in 32 bits, and the check has to refuse it before any glyph is read.
  psf2HugeCount[19] = 0x7F;
  std::vector<std::uint8_t> psf2HeaderOnly = font.psf2();
  // Twenty bytes end right after the glyph count, so the magic is valid but the height and width
  // fields are gone.
  psf2HeaderOnly.resize(20);
  return {
      {"Empty", {}, "not a PSF"},
      {"Text", {'h', 'e', 'l', 'l', 'o'}, "not a PSF"},
      {"Psf1Of8x8", font.psf1(8), "8 x 8"},
      {"Psf2Of8x14", font.psf2(8, 14), "8 x 14"},
      {"Psf2Of16x32", font.psf2(16, 32), "16 x 32"},
      {"Psf1WithoutTable", psf1WithoutTable, "no Unicode table"},
      {"Psf2WithoutTable", psf2WithoutTable, "no Unicode table"},
      {"Psf2WithBrokenUtf8", psf2BadUtf8, "not UTF-8"},
      {"Psf2WithMoreGlyphsThanBytes", psf2HugeCount, "cut short"},
      {"Psf2HeaderOnly", psf2HeaderOnly, "cut short"},
  };
}

class RefusedFonts : public ::testing::TestWithParam<RefusedFont> {};

TEST_P(RefusedFonts, SayWhy) {
  EXPECT_THAT(messageOf([&] { parsePsf(GetParam().bytes); }), HasSubstr(GetParam().reason));
}

INSTANTIATE_TEST_SUITE_P(PsfFont, RefusedFonts, ::testing::ValuesIn(refusedFonts()),
                         [](const auto& info) { return std::string(info.param.name); });

class FontFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test programs that run at the same time out of each
    // other's directories.
    directory_ = std::filesystem::temp_directory_path() /
                 ("vextral-fonts-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string writePlain(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = (directory_ / name).string();
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  std::string writeGzip(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = (directory_ / name).string();
    gzFile file = gzopen(path.c_str(), "wb");
    gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size()));
    // Closing writes out the remaining compressed data and the gzip trailer; without it the file
    // would be incomplete.
    gzclose(file);
    return path;
  }

  std::filesystem::path directory_;
};

TEST_F(FontFiles, GzipAndPlainFilesReadTheSame) {
  const std::vector<std::uint8_t> bytes = PsfBuilder::reversedCodePage().psf2();
  EXPECT_EQ(readFontFile(writeGzip("font.psf.gz", bytes)), bytes);
  EXPECT_EQ(readFontFile(writePlain("font.psf", bytes)), bytes);
}

TEST_F(FontFiles, TheFirstUsableFontOfTheListIsTaken) {
  PsfBuilder incomplete = PsfBuilder::reversedCodePage();
  // This font still parses, but codePageGlyphs refuses it for want of 'A'. The search must go on
  // after such a font just as it does after a missing file.
  incomplete.table[255 - 'A'].clear();
  const std::vector<std::string> paths = {
      (directory_ / "missing.psf.gz").string(),
      writeGzip("incomplete.psf.gz", incomplete.psf1()),
      writeGzip("good.psf.gz", PsfBuilder::reversedCodePage().psf1()),
      writeGzip("also-good.psf.gz", PsfBuilder().psf1()),
  };
  EXPECT_EQ(loadCodePageGlyphs(paths)['A'], PsfBuilder::patternOf(255 - 'A'));
}

TEST_F(FontFiles, WhenNoFontIsUsableEveryPathTriedIsNamedWithItsReason) {
  const std::string missing = (directory_ / "missing.psf.gz").string();
  const std::string notAFont = writePlain("readme.txt", {'n', 'o', 'p', 'e'});
  const std::string directory = directory_.string();
  EXPECT_THAT(messageOf([&] { loadCodePageGlyphs({missing, notAFont, directory}); }),
              AllOf(HasSubstr(missing + ": No such file or directory"), HasSubstr(notAFont + ": it is not a PSF"),
                    HasSubstr(directory + ": ")));
}

TEST_F(FontFiles, AnOversizedStreamIsRefusedRatherThanReadWhole) {
  // Zeros shrink to a few kilobytes, so the limit must apply to the unpacked bytes; the size of
  // the file on disk would not reveal the problem.
  const std::vector<std::uint8_t> zeros(5 * 1024 * 1024, 0);
  EXPECT_THAT(messageOf([&] { readFontFile(writeGzip("bomb.psf.gz", zeros)); }), HasSubstr("too large"));
}

// Not even opened so as to wait: a FIFO without a writer would hold the
// window's start for ever (the child's alarm ends such a wait).
TEST_F(FontFiles, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  const std::string fifo = (directory_ / "fifo.psf.gz").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // These are a pipe that blocks on opening, a device that never ends and a directory. Each must
  // be told from a regular file before any reading starts.
  for (const std::string& path : {fifo, std::string("/dev/zero"), directory_.string()}) {
    // The alarm's default action kills the process, so the attempt runs in a child and a hang
    // costs only that child. The report would then lack the expected text.
    const std::string report = test::inChild([&] {
      ::alarm(10);
      return messageOf([&] { readFontFile(path); });
    });
    EXPECT_EQ(report, "it is not a regular file") << path;
  }
}

// The font the window uses on Debian, installed with the build's packages.
TEST(StandardFont, CoversCodePage437WithDistinctGlyphs) {
  const CodePageGlyphs glyphs = loadCodePageGlyphs(standardFontPaths());
  const Glyph blank{};
  Glyph fullBlock;
  // Glyph fullBlock has no initializer, so fill must set all its rows before the comparison. 0xFF
  // sets all eight pixels of a row.
  fullBlock.fill(0xFF);
  EXPECT_EQ(glyphs[' '], blank);
  EXPECT_EQ(glyphs[0], blank);
  EXPECT_EQ(glyphs[0xDB], fullBlock);
  EXPECT_NE(glyphs['A'], blank);
  EXPECT_NE(glyphs['A'], glyphs['a']);
  EXPECT_NE(glyphs[1], glyphs[2]);        // the two faces
  EXPECT_NE(glyphs[0xB0], glyphs[0xB1]);  // the shades
  EXPECT_NE(glyphs[0xE1], glyphs['B']);   // sharp s against B
}

}  // namespace
}  // namespace vextral
