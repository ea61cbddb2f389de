// Driver and helpers of the program folder generator.
#include "Generator.h"

#include <SDL.h>
#include <SDL_image.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

namespace kyvgen {

// ---------------------------------------------------------------- ByteWriter

void ByteWriter::U16(uint16_t v)
{
    // Low byte first, so 0x1234 is stored as 34 12. The shifts fix the order whatever the host's
    // own byte order is; U32 and U64 follow the same pattern.
    m_bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    m_bytes.push_back(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::U32(uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        m_bytes.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

void ByteWriter::U64(uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        m_bytes.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

void ByteWriter::F32(float v)
{
    // The bit pattern is copied with memcpy because reading a float through an integer pointer is
    // undefined behaviour. Going through U32 keeps the little-endian order: 1.0f is 0x3F800000 and
    // is stored as 00 00 80 3F.
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
}

void ByteWriter::F64(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U64(bits);
}

void ByteWriter::Bytes(const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + n);
}

// Writes a field of exactly chars * 2 bytes, zero-filled after the text. The width counts UTF-16
// units, so a character above U+FFFF uses two of them. "AB" in a field of 4 gives 4 bytes of text
// and 4 zero bytes.
void ByteWriter::Utf16Fixed(std::string_view utf8, size_t chars)
{
    // No byte order mark here: it would take up one unit of the field.
    std::vector<uint8_t> units = EncodeUtf16Le(DecodeUtf8(utf8), false);
    // units holds bytes, hence the division by two. The extra one reserves room for a terminating
    // zero, so text that exactly fills the field is rejected, not cut.
    if (units.size() / 2 + 1 > chars)
        throw GenError("text does not fit a field of " + std::to_string(chars) +
                       " characters: " + std::string(utf8));
    m_bytes.insert(m_bytes.end(), units.begin(), units.end());
    Zeros(chars * 2 - units.size());
}

void ByteWriter::AnsiFixed(std::string_view text, size_t n)
{
    // Same rule as Utf16Fixed, counted in bytes: at least one zero must follow the text. The bytes
    // are copied without any conversion.
    if (text.size() + 1 > n)
        throw GenError("text does not fit a field of " + std::to_string(n) + " bytes: " + std::string(text));
    Bytes(text.data(), text.size());
    Zeros(n - text.size());
}

void ByteWriter::PadTo(size_t offset)
{
    // This check has to come first, since the unsigned subtraction below would wrap to a huge
    // count. Being exactly at the offset is fine and adds nothing. The offset counts from the
    // start of the buffer, not from the start of the current record.
    if (m_bytes.size() > offset)
        throw GenError("record is " + std::to_string(m_bytes.size()) + " bytes, past offset " +
                       std::to_string(offset));
    Zeros(offset - m_bytes.size());
}

// ---------------------------------------------------------------- codec

std::u32string DecodeUtf8(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, extra = 3;
        } else {
            throw GenError("malformed UTF-8 at byte " + std::to_string(i));
        }
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= s.size())
                throw GenError("truncated UTF-8 at byte " + std::to_string(i));
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                throw GenError("malformed UTF-8 at byte " + std::to_string(i + k));
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Surrogate values are refused because EncodeUtf16Le would emit them as single units,
        // which is not valid UTF-16.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            throw GenError("invalid code point in UTF-8 at byte " + std::to_string(i));
        out.push_back(cp);
        i += 1 + extra;
    }
    return out;
}

// Expects code points already checked by DecodeUtf8; it does no validation of its own.
std::vector<uint8_t> EncodeUtf16Le(std::u32string_view text, bool withBom)
{
    std::vector<uint8_t> out;
    out.reserve(text.size() * 2 + 2);
    auto unit = [&out](uint32_t u) {
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    };
    if (withBom)
        unit(0xFEFF);
    for (char32_t cp : text) {
        if (cp >= 0x10000) {
            // Splits the 20 bits left after the subtraction into two halves of ten. U+1F600 gives
            // v = 0xF600, so the units are D83D and DE00.
            const uint32_t v = cp - 0x10000;
            unit(0xD800 + (v >> 10));
            unit(0xDC00 + (v & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

namespace {

std::string WithCrLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a bare line feed gains a carriage return, so existing CR LF pairs are not doubled
        // and mixed input comes out uniform: "a\nb\r\n" becomes "a\r\nb\r\n".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

// Cairo may deliver the PNG in several chunks, so each is appended to the vector that WritePng
// passes as the closure.
cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length)
{
    auto* v = static_cast<std::vector<uint8_t>*>(closure);
    v->insert(v->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// ---------------------------------------------------------------- GenContext

GenContext::GenContext(fs::path srcDir, fs::path outDir)
    : m_srcDir(std::move(srcDir))
    , m_outDir(std::move(outDir))
{ }

std::vector<uint8_t> GenContext::ReadSourceBytes(std::string_view rel) const
{
    const fs::path p = Src(rel);
    std::ifstream in(p, std::ios::binary);
    if (!in)
        Fail("cannot read source " + p.string());
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string GenContext::ReadSourceText(std::string_view rel) const
{
    std::vector<uint8_t> b = ReadSourceBytes(rel);
    // Drops a leading UTF-8 byte order mark, which would otherwise reach the steps as part of the
    // text.
    size_t start = 0;
    if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        start = 3;
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(start), b.end());
}

void GenContext::MakeFolder(std::string_view rel) const
{
    std::error_code ec;
    fs::create_directories(Out(rel), ec);
    if (ec)
        Fail("cannot create folder " + Out(rel).string() + ": " + ec.message());
}

// Common end point of the text and image writers. It creates missing parent folders, and leaves a
// file alone when its content already matches, so a repeated run keeps its timestamp and does not
// count it as updated.
void GenContext::WriteBytes(std::string_view rel, const std::vector<uint8_t>& bytes) const
{
    const fs::path p = Out(rel);
    std::error_code ec;
    if (p.has_parent_path())
        fs::create_directories(p.parent_path(), ec);
    if (ec)
        Fail("cannot create folder " + p.parent_path().string() + ": " + ec.message());
    {
        // The inner block closes the reading stream before the same path is opened for writing.
        std::ifstream old(p, std::ios::binary);
        if (old) {
            std::vector<uint8_t> have((std::istreambuf_iterator<char>(old)),
                                      std::istreambuf_iterator<char>());
            if (have == bytes)
                return;
        }
    }
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out)
        Fail("cannot write " + p.string());
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered data, so an error such as a full disk shows up in the check
    // below and not unnoticed in the destructor.
    out.close();
    if (!out)
        Fail("error writing " + p.string());
    ++m_written;
}

void GenContext::WriteUtf16Text(std::string_view rel, std::string_view utf8, bool crlf) const
{
    // The codec errors know only a byte offset, so they are caught and thrown again with the file
    // name in front. With crlf set, that offset refers to the text after line ends were expanded.
    try {
        const std::string text = crlf ? WithCrLf(utf8) : std::string(utf8);
        WriteBytes(rel, EncodeUtf16Le(DecodeUtf8(text), true));
    } catch (const GenError& e) {
        Fail(std::string(rel) + ": " + e.what());
    }
}

void GenContext::WriteAnsiText(std::string_view rel, std::string_view text, bool crlf) const
{
    const std::string t = crlf ? WithCrLf(text) : std::string(text);
    WriteBytes(rel, std::vector<uint8_t>(t.begin(), t.end()));
}

void GenContext::WritePng(std::string_view rel, cairo_surface_t* surface) const
{
    // Finishes any pending drawing before the pixels are read.
    cairo_surface_flush(surface);
    std::vector<uint8_t> png;
    if (cairo_surface_write_to_png_stream(surface, AppendPng, &png) != CAIRO_STATUS_SUCCESS)
        Fail("cannot encode PNG " + std::string(rel));
    WriteBytes(rel, png);
}

void GenContext::WriteJpeg(std::string_view rel, cairo_surface_t* surface, int quality) const
{
    cairo_surface_flush(surface);
    // KYV_GEN_PREVIEW=<folder>: also keep a PNG of every JPEG there, for looking at.
    if (const char* preview = std::getenv("KYV_GEN_PREVIEW")) {
        std::string name(rel);
        // Flattens the relative path so that previews need no sub-folders: "Img/a.jpg" is kept as
        // "Img_a.jpg.png".
        std::replace(name.begin(), name.end(), '/', '_');
        cairo_surface_write_to_png(surface, (fs::path(preview) / (name + ".png")).string().c_str());
    }
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Cairo's ARGB32/RGB24 is a native-endian 32-bit word, i.e. SDL's ARGB8888.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(surface), w, h, 32,
                                                        stride, SDL_PIXELFORMAT_XRGB8888);
    if (!s)
        Fail("cannot wrap surface for JPEG " + std::string(rel) + ": " + SDL_GetError());
    // Encoded into memory: a buffer of twice the raw size always holds the result.
    std::vector<uint8_t> jpg(static_cast<size_t>(w) * h * 6 + 65536);
    SDL_RWops* rw = SDL_RWFromMem(jpg.data(), static_cast<int>(jpg.size()));
    if (!rw) {
        // Fail throws, so s has to be released first.
        SDL_FreeSurface(s);
        Fail("cannot encode JPEG " + std::string(rel) + ": " + SDL_GetError());
    }
    // The 0 tells SDL_image not to close rw, because its position is still needed to learn how
    // many bytes were encoded.
    const int rc = IMG_SaveJPG_RW(s, rw, 0, quality);
    const Sint64 size = SDL_RWtell(rw);
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    if (rc != 0 || size <= 0)
        Fail("cannot encode JPEG " + std::string(rel) + ": " + IMG_GetError());
    // Cuts the oversized buffer down to the encoded length, so that WriteBytes compares and stores
    // only real data.
    jpg.resize(static_cast<size_t>(size));
    if (jpg.size() < 4)
        Fail("empty JPEG " + std::string(rel));
    WriteBytes(rel, jpg);
}

void GenContext::Fail(const std::string& message) const { throw GenError(message); }

void GenContext::Note(const std::string& message) const { std::cerr << "kyv-gen: " << message << "\n"; }

std::vector<Step>& StepRegistry()
{
    // Built on the first call, so it can be used during static initialisation, whichever source
    // file is initialised first. Callers get a reference to the one shared list.
    static std::vector<Step> steps;
    return steps;
}

}  // namespace kyvgen

int main(int argc, char** argv)
{
    using namespace kyvgen;
    if (argc != 3) {
        std::cerr << "usage: kyv-gen <srcdir> <outdir>\n";
        return 2;
    }
    const fs::path src = argv[1];
    const fs::path out = argv[2];
    if (!fs::is_directory(src)) {
        std::cerr << "kyv-gen: source folder not found: " << src << "\n";
        return 2;
    }
    std::vector<Step> steps = StepRegistry();
    // Initialisation order across source files is not fixed, so the steps are sorted by order and
    // then by name to make runs repeatable.
    std::sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) {
        return a.order != b.order ? a.order < b.order : std::strcmp(a.name, b.name) < 0;
    });
    GenContext ctx(src, out);
    try {
        ctx.MakeFolder("");
    } catch (const GenError& e) {
        std::cerr << "kyv-gen: " << e.what() << "\n";
        return 1;
    }
    for (const Step& step : steps) {
        try {
            step.fn(ctx);
        } catch (const std::exception& e) {
            std::cerr << "kyv-gen: step " << step.name << " failed: " << e.what() << "\n";
            // The first failing step ends the run, since later steps may rely on it; files already
            // written stay in place. Exit code 1 means generation failed, 2 means bad arguments.
            return 1;
        }
    }
    std::cerr << "kyv-gen: " << steps.size() << " steps, " << ctx.FilesWritten() << " files updated in "
              << out.string() << "\n";
    return 0;
}
