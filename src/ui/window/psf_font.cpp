/*
 * Loads an 8 x 16 console font and picks from it one glyph for every code page 437 character.
 * loadCodePageGlyphs takes each path through readFontFile, parsePsf and codePageGlyphs, and
 * returns the first font that passes all three. The parsers for the two PSF versions both fill a
 * glyph list and a map from code point to glyph index, which the last step looks up. Anything
 * wrong with a file is thrown as FontError, whose text ends up in the final message if no path
 * works.
 */
#include "ui/window/psf_font.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ui/cp437.h"
#include "ui/window/utf8.h"

namespace vextral {

namespace {

// Console fonts are a few kilobytes; the cap stops a damaged or hostile
// gzip stream from filling memory.
constexpr std::size_t kMaxFontBytes = 4 * 1024 * 1024;

constexpr std::uint8_t kPsf1Magic[] = {0x36, 0x04};
constexpr std::uint8_t kPsf1Has512 = 0x01;
constexpr std::uint8_t kPsf1HasTable = 0x02;
constexpr std::uint8_t kPsf1HasSequences = 0x04;
constexpr std::uint16_t kPsf1Separator = 0xFFFF;
constexpr std::uint16_t kPsf1SequenceStart = 0xFFFE;

constexpr std::uint8_t kPsf2Magic[] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::size_t kPsf2HeaderSize = 32;
constexpr std::uint32_t kPsf2HasTable = 0x01;
constexpr std::uint8_t kPsf2Separator = 0xFF;
constexpr std::uint8_t kPsf2SequenceStart = 0xFE;

// The least significant byte comes first: 16, 0, 0, 0 reads as 16. Four bytes must exist from at
// on; parsePsf2 ensures this by checking for the full 32-byte header before its first read.
std::uint32_t readLe32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
         std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

std::vector<Glyph> readGlyphs(std::span<const std::uint8_t> bytes, std::size_t offset,
                              std::size_t count) {
  // Checked before anything is copied. A PSF1 font of 256 glyphs needs 4 + 256 * 16 = 4100 bytes
  // to get past this point.
  if (offset + count * kGlyphHeight > bytes.size()) {
    throw FontError("the glyphs are cut short");
  }
  std::vector<Glyph> glyphs(count);
  for (std::size_t g = 0; g < count; ++g) {
    std::memcpy(glyphs[g].data(), bytes.data() + offset + g * kGlyphHeight, kGlyphHeight);
  }
  return glyphs;
}

void addMapping(PsfFont& font, char32_t codePoint, std::size_t glyph) {
  // try_emplace keeps an existing entry, so when several glyphs claim the same code point the
  // first one in the font wins.
  font.glyphOf.try_emplace(codePoint, glyph);
}

// PSF1 table: per glyph, little-endian UCS-2 values up to 0xFFFF; the values
// after a 0xFFFE are combining sequences, which a single character never uses.
void readPsf1Table(std::span<const std::uint8_t> bytes, std::size_t offset, PsfFont& font) {
  std::size_t at = offset;
  for (std::size_t g = 0; g < font.glyphs.size(); ++g) {
    bool inSequences = false;
    for (;;) {
      if (at + 2 > bytes.size()) throw FontError("the Unicode table is cut short");
      const auto value = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
      at += 2;
      // The separator ends the glyph's entry even inside sequences, and the flag starts afresh for
      // the next glyph. A glyph without characters still needs its separator, or the later entries
      // would be matched to the wrong glyphs.
      if (value == kPsf1Separator) break;
      if (value == kPsf1SequenceStart) {
        inSequences = true;
      } else if (!inSequences) {
        addMapping(font, value, g);
      }
    }
  }
}

// PSF2 table: per glyph, UTF-8 characters up to 0xFF; after a 0xFE come
// combining sequences.
void readPsf2Table(std::span<const std::uint8_t> bytes, std::size_t offset, PsfFont& font) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::size_t at = offset;
  for (std::size_t g = 0; g < font.glyphs.size(); ++g) {
    bool inSequences = false;
    for (;;) {
      if (at >= bytes.size()) throw FontError("the Unicode table is cut short");
      const std::uint8_t b = bytes[at];
      // The markers are tested before decoding because 0xFF and 0xFE never occur in valid UTF-8,
      // so they cannot be mistaken for part of a character.
      if (b == kPsf2Separator) {
        ++at;
        break;
      }
      if (b == kPsf2SequenceStart) {
        inSequences = true;
        ++at;
        continue;
      }
      // Sequences are decoded as well, though not stored, to get past them and to reject bad text.
      // The loop relies on this call to move at forward.
      const auto codePoint = nextUtf8(text, at);
      if (!codePoint) throw FontError("the Unicode table holds text that is not UTF-8");
      if (!inSequences) addMapping(font, *codePoint, g);
    }
  }
}

PsfFont parsePsf1(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) throw FontError("the header is cut short");
  const std::uint8_t mode = bytes[2];
  const std::uint8_t height = bytes[3];
  if (height != kGlyphHeight) {
    throw FontError("its glyphs are 8 x " + std::to_string(height) + ", not 8 x 16");
  }
  // Either flag is taken as a sign that a table follows the glyphs.
  if (!(mode & (kPsf1HasTable | kPsf1HasSequences))) throw FontError("it has no Unicode table");
  PsfFont font;
  // The count also fixes where the table starts: with 512 glyphs that is 4 + 512 * 16 = 8196.
  const std::size_t count = (mode & kPsf1Has512) ? 512 : 256;
  font.glyphs = readGlyphs(bytes, 4, count);
  readPsf1Table(bytes, 4 + count * kGlyphHeight, font);
  return font;
}

PsfFont parsePsf2(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kPsf2HeaderSize) throw FontError("the header is cut short");
  const std::uint32_t headerSize = readLe32(bytes, 8);
  const std::uint32_t flags = readLe32(bytes, 12);
  const std::uint32_t count = readLe32(bytes, 16);
  const std::uint32_t glyphBytes = readLe32(bytes, 20);
  const std::uint32_t height = readLe32(bytes, 24);
  const std::uint32_t width = readLe32(bytes, 28);
  if (width != kGlyphWidth || height != kGlyphHeight) {
    throw FontError("its glyphs are " + std::to_string(width) + " x " + std::to_string(height) +
                    ", not 8 x 16");
  }
  // A row of 8 pixels takes one byte, so 16 rows take 16 bytes. readGlyphs steps by that fixed
  // size and would drift with any other.
  if (glyphBytes != kGlyphHeight) throw FontError("its glyph size does not match 8 x 16");
  // A header longer than 32 bytes is accepted, and its extra bytes are skipped because the glyphs
  // are read from headerSize on.
  if (headerSize < kPsf2HeaderSize || headerSize > bytes.size()) {
    throw FontError("the header size is wrong");
  }
  if (count == 0) throw FontError("it has no glyphs");
  if (!(flags & kPsf2HasTable)) throw FontError("it has no Unicode table");
  PsfFont font;
  font.glyphs = readGlyphs(bytes, headerSize, count);
  // The count is widened before multiplying, so that the product is not computed in 32 bits.
  readPsf2Table(bytes, headerSize + std::size_t{count} * kGlyphHeight, font);
  return font;
}

std::string codePointName(char32_t codePoint) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
  return name;
}

}  // namespace

PsfFont parsePsf(std::span<const std::uint8_t> bytes) {
  // The length is tested first, as memcmp would otherwise read past the end of a very short file.
  if (bytes.size() >= 2 && std::memcmp(bytes.data(), kPsf1Magic, 2) == 0) return parsePsf1(bytes);
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), kPsf2Magic, 4) == 0) return parsePsf2(bytes);
  throw FontError("it is not a PSF console font");
}

std::vector<std::uint8_t> readFontFile(const std::string& path) {
  // Opened without waiting, so that a FIFO or a device put in the font's
  // place is refused instead of waited for.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw FontError(std::strerror(errno));
  struct stat opened {};
  // The open descriptor is examined, not the path, so the check applies to the very file that is
  // read afterwards.
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    throw FontError("it is not a regular file");
  }
  // gzdopen can fail without setting errno; clearing it keeps an older error out of the message
  // below.
  errno = 0;
  // Once this succeeds, gzclose also closes fd. On failure the pointer is null, its deleter does
  // not run, and fd must be closed by hand.
  const std::unique_ptr<gzFile_s, decltype(&gzclose)> file(gzdopen(fd, "rb"), &gzclose);
  if (!file) {
    ::close(fd);
    throw FontError(errno != 0 ? std::strerror(errno) : "cannot be opened");
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[16384];
  for (;;) {
    // gzread passes a file that is not gzip-compressed through unchanged, so plain and compressed
    // fonts take the same path.
    const int got = gzread(file.get(), chunk, sizeof chunk);
    if (got < 0) {
      int code = 0;
      const char* message = gzerror(file.get(), &code);
      // Z_ERRNO means that the reason is in errno; other codes carry zlib's own text. FontError is
      // built before the file is closed, while that text still exists.
      throw FontError(code == Z_ERRNO ? std::strerror(errno) : message);
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
    // This counts unpacked bytes, after each chunk, so the vector passes the limit by at most one
    // chunk of 16384 bytes before reading stops.
    if (bytes.size() > kMaxFontBytes) throw FontError("it is too large for a console font");
  }
  return bytes;
}

CodePageGlyphs codePageGlyphs(const PsfFont& font) {
  CodePageGlyphs glyphs{};
  std::string missing;
  int missingCount = 0;
  // The loop goes on after a missing character so that the error can give the full count. Only the
  // first eight are named: with 10 missing, the message says 10, lists eight and adds " ...".
  for (int ch = 0; ch < 256; ++ch) {
    const char32_t codePoint = cp437ToUnicode(static_cast<std::uint8_t>(ch));
    const auto found = font.glyphOf.find(codePoint);
    if (found != font.glyphOf.end()) {
      glyphs[ch] = font.glyphs[found->second];
    } else if (++missingCount <= 8) {
      missing += (missing.empty() ? "" : " ") + codePointName(codePoint);
    }
  }
  if (missingCount > 0) {
    throw FontError("it lacks " + std::to_string(missingCount) +
                    " code page 437 characters (" + missing + (missingCount > 8 ? " ..." : "") +
                    ")");
  }
  return glyphs;
}

const std::vector<std::string>& standardFontPaths() {
  static const std::vector<std::string> paths = {
      "/usr/share/consolefonts/default8x16.psf.gz",
      "/usr/share/kbd/consolefonts/default8x16.psfu.gz",
      "/usr/lib/kbd/consolefonts/default8x16.psfu.gz",
  };
  return paths;
}

CodePageGlyphs loadCodePageGlyphs(const std::vector<std::string>& paths) {
  std::string tried;
  for (const std::string& path : paths) {
    try {
      return codePageGlyphs(parsePsf(readFontFile(path)));
    } catch (const FontError& e) {
      tried += "\n  " + path + ": " + e.what();
    }
  }
  throw FontError(
      "no usable 8 x 16 console font with all code page 437 characters (on Debian the package "
      "console-data has one); tried:" +
      tried);
}

}  // namespace vextral
