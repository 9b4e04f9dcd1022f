/*
 * Replays text scripts of drawing commands against the GDI emulation and checks the results
 * against stored expectations. runScenario reads all of a script's lines, then hands each one to
 * Scene::run, which splits it into words and dispatches on the first. A command may create a named
 * surface or region, set DC state, draw, log a value, or dump a surface for comparison. Scene owns
 * the surfaces, regions and objects it creates and frees them when it is destroyed. After the last
 * line, the collected log is compared with expected/log.txt, and each dump is compared with its
 * .raw file; runFolder does this for every script under cases.
 */
#include "Replay.h"

#include "platform/gdi/Dib.h"
#include "platform/gdi/Objects.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace replay {

namespace {

using platform::gdi::BitmapObject;
using platform::gdi::Surface;

// Thrown for malformed script input; runScenario catches it, like any std::exception, and reports
// it with the line number.
struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Base 0 accepts decimal, a 0x prefix for hex and a leading 0 for octal. Any unused character
// fails, so "12a" is rejected. stoll's invalid_argument and out_of_range both derive from
// logic_error and become a ParseError.
long long parseInt(const std::string& t) {
    try {
        std::size_t used = 0;
        const long long v = std::stoll(t, &used, 0);
        if (used != t.size()) {
            throw ParseError("bad number " + t);
        }
        return v;
    } catch (const std::logic_error&) {
        throw ParseError("bad number " + t);
    }
}

// Needs exactly "#RRGGBB"; for example "#ff8000" gives red 255, green 128 and blue 0.
COLORREF parseHexColour(const std::string& t) {
    if (t.size() != 7 || t[0] != '#') {
        throw ParseError("bad colour " + t);
    }
    const unsigned v = static_cast<unsigned>(std::stoul(t.substr(1), nullptr, 16));
    return RGB(static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v));
}

// pi:N gives a palette index, and prgb:#RRGGBB gives an RGB colour with the 0x02000000 flag set.
// cr:N takes a raw COLORREF number, and anything else must be plain #RRGGBB.
COLORREF parseColour(const std::string& t) {
    if (t.rfind("pi:", 0) == 0) {
        return PALETTEINDEX(static_cast<WORD>(parseInt(t.substr(3))));
    }
    if (t.rfind("prgb:", 0) == 0) {
        return 0x02000000u | parseHexColour(t.substr(5));
    }
    if (t.rfind("cr:", 0) == 0) {
        return static_cast<COLORREF>(parseInt(t.substr(3)));
    }
    return parseHexColour(t);
}

// A name is looked up first. r3:N places the low byte of N in bits 16 to 23, so r3:0xCC gives
// 0x00CC0000. Any other text is taken as the full raw code.
DWORD parseRop3(const std::string& t) {
    static const std::map<std::string, DWORD> names = {
        {"SRCCOPY", SRCCOPY},         {"SRCPAINT", SRCPAINT},   {"SRCAND", SRCAND},
        {"SRCINVERT", SRCINVERT},     {"SRCERASE", SRCERASE},   {"NOTSRCCOPY", NOTSRCCOPY},
        {"NOTSRCERASE", NOTSRCERASE}, {"MERGECOPY", MERGECOPY}, {"MERGEPAINT", MERGEPAINT},
        {"PATCOPY", PATCOPY},         {"PATPAINT", PATPAINT},   {"PATINVERT", PATINVERT},
        {"DSTINVERT", DSTINVERT},     {"BLACKNESS", BLACKNESS}, {"WHITENESS", WHITENESS},
    };
    if (auto it = names.find(t); it != names.end()) {
        return it->second;
    }
    if (t.rfind("r3:", 0) == 0) {
        return static_cast<DWORD>(parseInt(t.substr(3)) & 0xFF) << 16;
    }
    return static_cast<DWORD>(parseInt(t));
}

int parseRop2(const std::string& t) {
    static const char* names[] = {
        "R2_BLACK",      "R2_NOTMERGEPEN", "R2_MASKNOTPEN", "R2_NOTCOPYPEN",
        "R2_MASKPENNOT", "R2_NOT",         "R2_XORPEN",     "R2_NOTMASKPEN",
        "R2_MASKPEN",    "R2_NOTXORPEN",   "R2_NOP",        "R2_MERGENOTPEN",
        "R2_COPYPEN",    "R2_MERGEPENNOT", "R2_MERGEPEN",   "R2_WHITE"};
    // Returns the position plus one, so R2_BLACK gives 1 and R2_WHITE gives 16. Any other text is
    // parsed as a number.
    for (int i = 0; i < 16; ++i) {
        if (t == names[i]) {
            return i + 1;
        }
    }
    return static_cast<int>(parseInt(t));
}

// Builds a table of 2^bpp entries, each starting as black. set takes 0xRRGGBB and stores it in
// RGBQUAD order, blue first.
std::vector<RGBQUAD> namedTable(const std::string& name, int bpp) {
    const std::size_t n = std::size_t{1} << bpp;
    std::vector<RGBQUAD> t(n, RGBQUAD{0, 0, 0, 0});
    auto set = [&](std::size_t i, unsigned rgb) {
        t[i] = RGBQUAD{static_cast<BYTE>(rgb), static_cast<BYTE>(rgb >> 8),
                       static_cast<BYTE>(rgb >> 16), 0};
    };
    auto grey = [](unsigned v) {
        return v * 0x010101u;
    };
    if (name == "gray" || name == "revgray") {
        for (std::size_t i = 0; i < n; ++i) {
            // Levels are spread evenly from black to white; at 2 bpp they are 0, 85, 170 and 255,
            // and revgray writes them in reverse order.
            const unsigned level = static_cast<unsigned>(i * 255 / (n - 1));
            set(name == "gray" ? i : n - 1 - i, grey(level));
        }
    } else if (name == "mono") {
        set(1, 0xFFFFFF);
    } else if (name == "vga16") {
        static const unsigned vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                         0x008080, 0xc0c0c0, 0x808080, 0xff0000, 0x00ff00, 0xffff00,
                                         0x0000ff, 0xff00ff, 0x00ffff, 0xffffff};
        // At most 16 entries are filled, so entries past 15 in a larger table stay black.
        for (std::size_t i = 0; i < std::min<std::size_t>(n, 16); ++i) {
            set(i, vga[i]);
        }
    } else if (name == "cube") {
        for (std::size_t i = 0; i < n; ++i) {
            // The first 216 entries form a 6 by 6 by 6 cube in steps of 51; for example i = 43
            // gives 51, 51, 51. Entries 216 to 255 ramp grey as (i - 216) * 255 / 39, so entry 255
            // is white.
            if (i < 216) {
                set(i, static_cast<unsigned>((i / 36) * 51 << 16 | (i / 6 % 6) * 51 << 8 |
                                             (i % 6) * 51));
            } else {
                set(i, grey(static_cast<unsigned>((i - 216) * 255 / 39)));
            }
        }
    } else if (name.rfind("list:", 0) == 0) {
        std::stringstream list(name.substr(5));
        std::string item;
        std::size_t i = 0;
        // Colours beyond the table size are ignored, and entries without a colour stay black.
        while (std::getline(list, item, ',') && i < n) {
            const COLORREF c = parseHexColour(item);
            set(i++, (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
        }
    } else {
        throw ParseError("bad table " + name);
    }
    return t;
}

// A named surface: the memory DC, its selected bitmap, and the bitmap's emulated pixel store for
// direct reads and writes.
struct SurfaceSlot {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    std::shared_ptr<Surface> surface;
};

class Scene {
public:
    Scene(std::filesystem::path expected, std::filesystem::path actual)
        : expected_(std::move(expected)), actual_(std::move(actual)) {}
    ~Scene();

    // Runs one script line; number only feeds the "L<number> " prefix of log entries.
    void run(const std::string& line, int number);
    std::vector<std::string> log;
    std::vector<std::string> differences;
    // Set by runScenario before the first line runs. In loose mode, dumps skip the colour table
    // check and allow pixel colours to differ slightly.
    bool loose = false;

private:
    SurfaceSlot& surface(const std::string& name);
    HRGN region(const std::string& name);
    std::uint32_t pixelValue(const Surface& s, const std::string& t);
    void fill(SurfaceSlot& slot, const std::vector<std::string>& a);
    HBRUSH makeBrush(const std::vector<std::string>& a, std::size_t at, SurfaceSlot& target);
    void dump(const std::string& name, const std::string& file);
    // Tracked objects are deleted only when the scene is destroyed.
    void track(HGDIOBJ object) { objects_.push_back(object); }

    void write(const Surface& s, const std::string& file) const;

    std::filesystem::path expected_;
    std::filesystem::path actual_;
    std::map<std::string, SurfaceSlot> surfaces_;
    std::map<std::string, HRGN> regions_;
    std::vector<HGDIOBJ> objects_;
};

// Each DC is deleted before its bitmap, so no bitmap is still selected when it is deleted.
Scene::~Scene() {
    for (auto& [name, slot] : surfaces_) {
        DeleteDC(slot.dc);
        DeleteObject(slot.bitmap);
    }
    for (auto& [name, r] : regions_) {
        DeleteObject(r);
    }
    for (HGDIOBJ o : objects_) {
        DeleteObject(o);
    }
}

SurfaceSlot& Scene::surface(const std::string& name) {
    auto it = surfaces_.find(name);
    if (it == surfaces_.end()) {
        throw ParseError("no surface " + name);
    }
    return it->second;
}

HRGN Scene::region(const std::string& name) {
    auto it = regions_.find(name);
    if (it == regions_.end()) {
        throw ParseError("no region " + name);
    }
    return it->second;
}

// Text without # is a raw pixel value masked to the surface's depth. A #RRGGBB colour is packed
// directly on direct-colour surfaces. On paletted ones it becomes the entry with the smallest
// squared RGB distance, and the strict comparison gives ties to the lower index.
std::uint32_t Scene::pixelValue(const Surface& s, const std::string& t) {
    if (t.empty() || t[0] != '#') {
        return static_cast<std::uint32_t>(parseInt(t)) & s.valueMask();
    }
    const COLORREF c = parseHexColour(t);
    const platform::gdi::Rgb rgb{GetRValue(c), GetGValue(c), GetBValue(c)};
    if (!s.paletted()) {
        return s.packRgb(rgb);
    }
    std::uint32_t best = 0;
    int bestDistance = 1 << 30;
    for (std::size_t i = 0; i < s.table().size(); ++i) {
        const RGBQUAD& q = s.table()[i];
        const int dr = q.rgbRed - rgb.r, dg = q.rgbGreen - rgb.g, db = q.rgbBlue - rgb.b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<std::uint32_t>(i);
        }
    }
    return best;
}

void Scene::fill(SurfaceSlot& slot, const std::vector<std::string>& a) {
    Surface& s = *slot.surface;
    const int w = s.width(), h = s.height();
    // n is the palette size on paletted surfaces and 256 grey levels otherwise. grey turns a level
    // into an index or a packed grey accordingly.
    const long long n = s.paletted() ? (1ll << s.bpp()) : 256;
    const std::string& mode = a.at(2);
    auto grey = [&](long long t) -> std::uint32_t {
        if (s.paletted()) {
            return static_cast<std::uint32_t>(t);
        }
        return s.packRgb({static_cast<BYTE>(t), static_cast<BYTE>(t), static_cast<BYTE>(t)});
    };
    std::uint32_t state = 0;
    if (mode == "random") {
        // A zero seed is replaced because xorshift would stay at zero forever.
        state = static_cast<std::uint32_t>(parseInt(a.at(3)));
        state = state ? state : 0x9E3779B9u;
    }
    std::vector<std::uint32_t> values;
    // Collects the listed colours from word 5 for stripes, after the direction and width, and from
    // word 4 otherwise. None are collected for random; only stripes reads the list.
    for (std::size_t i = mode == "stripes" ? 5 : 4; i < a.size() && mode != "random"; ++i) {
        values.push_back(pixelValue(s, a[i]));
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t v = 0;
            if (mode == "solid") {
                v = pixelValue(s, a.at(3));
            } else if (mode == "gradient") {
                const std::string& dir = a.at(3);
                if (dir == "h") {
                    // For example, a surface 8 pixels wide with n = 256 gives level 32 at x = 1.
                    v = grey(x * n / w);
                } else if (dir == "v") {
                    v = grey(y * n / h);
                } else if (dir == "d" || s.paletted()) {
                    v = grey((x + y) * n / (w + h - 1));
                } else {
                    // Red rises across x, green rises down y, and blue falls along the diagonal.
                    // The d ? guards keep surfaces 1 pixel wide or high from dividing by zero.
                    const auto ramp = [](long long p, long long d) {
                        return static_cast<BYTE>(d ? p * 255 / d : 0);
                    };
                    const BYTE r = ramp(x, w - 1), g = ramp(y, h - 1);
                    const BYTE b =
                        static_cast<BYTE>(w + h - 2 ? 255 - (x + y) * 255 / (w + h - 2) : 0);
                    v = s.packRgb({r, g, b});
                }
            } else if (mode == "checker") {
                const int cell = static_cast<int>(parseInt(a.at(3)));
                // Cells where (x / cell + y / cell) is even take word 4, and the others take word
                // 5.
                v = pixelValue(s, a.at(((x / cell + y / cell) % 2 == 0) ? 4 : 5));
            } else if (mode == "stripes") {
                const std::string& dir = a.at(3);
                const long long width = parseInt(a.at(4));
                const long long count = static_cast<long long>(values.size());
                // The anti-diagonal adds 4096 * width * count, which keeps t non-negative as long
                // as y stays below that offset. Because the offset is a multiple of width * count,
                // the stripe phase is unchanged.
                long long t = dir == "h"   ? y
                              : dir == "v" ? x
                              : dir == "d" ? x + y
                                           : x - y + 4096 * width * count;
                v = values[static_cast<std::size_t>((t / width) % count)];
            } else if (mode == "random") {
                // One xorshift32 step per pixel, in row order, so the same seed always gives the
                // same picture.
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                if (a.size() > 4) {
                    v = static_cast<std::uint32_t>(state % parseInt(a[4]));
                } else {
                    // 565 surfaces keep all 16 bits and other 16-bit surfaces keep 15. Surfaces of
                    // 24 bits or more keep 24, and smaller ones keep the surface's own value mask.
                    const std::uint32_t mask = s.bpp() == 16   ? (s.is565() ? 0xFFFF : 0x7FFF)
                                               : s.bpp() >= 24 ? 0xFFFFFF
                                                               : s.valueMask();
                    v = state & mask;
                }
            } else if (mode == "coords") {
                const bool byY = a.size() > 3 && a[3] == "y";
                if (s.paletted()) {
                    v = static_cast<std::uint32_t>((byY ? y : x) % n);
                } else {
                    v = s.packRgb({static_cast<BYTE>(x & 255), static_cast<BYTE>(y & 255), 0x80});
                }
            } else {
                throw ParseError("bad fill " + mode);
            }
            // Every value is masked to the surface's depth before it is stored.
            s.set(x, y, v & s.valueMask());
        }
    }
}

// Reads the brush kind at word at and its arguments from the words after it. current returns the
// brush already selected in the target DC and null returns the stock null brush; neither is
// tracked. Every created brush is tracked, and a failed creation throws.
HBRUSH Scene::makeBrush(const std::vector<std::string>& a, std::size_t at, SurfaceSlot& target) {
    const std::string& kind = a.at(at);
    HBRUSH brush = nullptr;
    if (kind == "current") {
        return reinterpret_cast<HBRUSH>(GetCurrentObject(target.dc, OBJ_BRUSH));
    }
    if (kind == "solid") {
        brush = CreateSolidBrush(parseColour(a.at(at + 1)));
    } else if (kind == "null") {
        return reinterpret_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    } else if (kind == "hatch") {
        static const char* styles[] = {"horizontal", "vertical", "fdiagonal",
                                       "bdiagonal",  "cross",    "diagcross"};
        const auto it = std::find(std::begin(styles), std::end(styles), a.at(at + 1));
        if (it == std::end(styles)) {
            throw ParseError("bad hatch");
        }
        // The hatch style's position in the list, 0 to 5, is used as the style value.
        brush =
            CreateHatchBrush(static_cast<int>(it - std::begin(styles)), parseColour(a.at(at + 2)));
    } else if (kind == "pattern") {
        brush = CreatePatternBrush(surface(a.at(at + 1)).bitmap);
    } else if (kind == "dibpattern") {
        // Packs one buffer with a BITMAPINFOHEADER, then the colour table, then the rows. The
        // header gives a positive height, so the rows are copied last row first, bottom-up as that
        // header implies.
        const Surface& s = *surface(a.at(at + 1)).surface;
        std::vector<std::uint8_t> packed(sizeof(BITMAPINFOHEADER) + s.table().size() * 4 +
                                         s.stride() * s.height());
        BITMAPINFOHEADER h{};
        h.biSize = sizeof h;
        h.biWidth = s.width();
        h.biHeight = s.height();
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(s.bpp());
        std::memcpy(packed.data(), &h, sizeof h);
        std::uint8_t* p = packed.data() + sizeof h;
        std::memcpy(p, s.table().data(), s.table().size() * 4);
        p += s.table().size() * 4;
        for (int y = s.height() - 1; y >= 0; --y, p += s.stride()) {
            std::memcpy(p, s.row(y), s.stride());
        }
        brush = CreateDIBPatternBrushPt(packed.data(), DIB_RGB_COLORS);
    } else {
        throw ParseError("bad brush " + kind);
    }
    if (!brush) {
        throw ParseError("brush creation failed");
    }
    track(brush);
    return brush;
}

// Returns an empty vector when the file is missing, which dump reports as no expected dump.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The .raw format starts with "GDRW" and five little-endian 32-bit words: width, height, bpp,
// table size, and flags (1 for 565, 2 for a mono device bitmap). Table entries follow as
// 0x00RRGGBB words, then each row from top to bottom at the surface's stride. That makes a 24-byte
// header, which dump checks for.
void Scene::write(const Surface& s, const std::string& file) const {
    std::filesystem::create_directories(actual_);
    std::ofstream out(actual_ / (file + ".raw"), std::ios::binary);
    auto put = [&](std::uint32_t v) {
        const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                               static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
        out.write(bytes, 4);
    };
    out.write("GDRW", 4);
    put(static_cast<std::uint32_t>(s.width()));
    put(static_cast<std::uint32_t>(s.height()));
    put(static_cast<std::uint32_t>(s.bpp()));
    put(static_cast<std::uint32_t>(s.table().size()));
    put((s.is565() ? 1u : 0u) | (s.monoDdb() ? 2u : 0u));
    for (const RGBQUAD& q : s.table()) {
        put(q.rgbBlue | (q.rgbGreen << 8) | (q.rgbRed << 16));
    }
    for (int y = 0; y < s.height(); ++y) {
        out.write(reinterpret_cast<const char*>(s.row(y)),
                  static_cast<std::streamsize>(s.stride()));
    }
}

// Writes the actual surface when actual_ is set, then compares it with the expected file. Each
// problem found records one difference and ends the comparison.
void Scene::dump(const std::string& name, const std::string& file) {
    const Surface& s = *surface(name).surface;
    if (!actual_.empty()) {
        write(s, file);
    }
    const auto data = readFile(expected_ / (file + ".raw"));
    if (data.size() < 24 || std::memcmp(data.data(), "GDRW", 4) != 0) {
        differences.push_back(file + ": no expected dump");
        return;
    }
    const int w = static_cast<int>(le32(&data[4])), h = static_cast<int>(le32(&data[8]));
    const int bpp = static_cast<int>(le32(&data[12]));
    const std::size_t n = le32(&data[16]);
    if (w != s.width() || h != s.height() || bpp != s.bpp()) {
        differences.push_back(file + ": size or depth differs");
        return;
    }
    // Rows are padded to 4 bytes; for example width 10 at 4 bpp gives (40 + 31) / 32 * 4 = 8
    // bytes.
    const std::size_t stride = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
    if (data.size() < 24 + 4 * n + stride * h) {
        differences.push_back(file + ": short expected dump");
        return;
    }
    std::vector<platform::gdi::Rgb> table(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* q = &data[24 + 4 * i];
        table[i] = {q[2], q[1], q[0]};
        // Table entries are compared only outside loose mode, not for mono device bitmaps, and
        // only for entries that both tables have.
        if (!s.monoDdb() && !loose && i < s.table().size() &&
            !(table[i] == s.colour(static_cast<std::uint32_t>(i)))) {
            differences.push_back(file + ": colour table entry " + std::to_string(i) + " differs");
            return;
        }
    }
    const std::uint8_t* pixels = &data[24 + 4 * n];
    // At 32 bpp the top byte is ignored.
    const std::uint32_t mask = bpp == 32 ? 0xFFFFFF : s.valueMask();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t want = Surface::readPixel(pixels + stride * y, x, bpp) & mask;
            const std::uint32_t got = s.get(x, y) & mask;
            if (want == got) {
                continue;
            }
            if (loose) {
                // The expected value is resolved through the expected file's table when it has
                // one, otherwise through the surface's own colours. Each channel may then differ
                // by up to 48.
                const auto a = n ? table[want] : s.colour(want);
                const auto b = s.colour(got);
                if (std::abs(a.r - b.r) <= 48 && std::abs(a.g - b.g) <= 48 &&
                    std::abs(a.b - b.b) <= 48) {
                    continue;
                }
            }
            char text[160];
            std::snprintf(text, sizeof text, "%s: pixel (%d, %d) is 0x%x, expected 0x%x",
                          file.c_str(), x, y, got, want);
            differences.push_back(text);
            return;
        }
    }
}

std::string hex(COLORREF c) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", c);
    return text;
}

void Scene::run(const std::string& line, int number) {
    std::istringstream in(line);
    std::vector<std::string> a;
    for (std::string t; in >> t;) {
        a.push_back(t);
    }
    // Skips blank lines and lines whose first word starts with #.
    if (a.empty() || a[0][0] == '#') {
        return;
    }
    const std::string& c = a[0];
    // Appended piece by piece: GCC 12 at -O3 misreads "literal" + std::string&& as overlapping.
    std::string prefix = "L";
    prefix += std::to_string(number);
    prefix += ' ';
    auto arg = [&](std::size_t i) {
        return static_cast<int>(parseInt(a.at(i)));
    };
    auto dcOf = [&](std::size_t i) {
        return surface(a.at(i)).dc;
    };
    // Syntax is dib NAME W H BPP [bottomup] [565] [ct=TABLE] or monoddb NAME W H. The default
    // table is mono at 1 bpp, vga16 at 4 bpp and gray otherwise, and tables apply only up to 8
    // bpp.
    if (c == "dib" || c == "monoddb") {
        SurfaceSlot slot;
        const int w = arg(2), h = arg(3);
        if (c == "monoddb") {
            slot.bitmap = CreateBitmap(w, h, 1, 1, nullptr);
        } else {
            const int bpp = arg(4);
            bool topDown = true, is565 = false;
            std::string table = bpp == 1 ? "mono" : bpp == 4 ? "vga16" : "gray";
            for (std::size_t i = 5; i < a.size(); ++i) {
                if (a[i] == "bottomup") {
                    topDown = false;
                } else if (a[i] == "565") {
                    is565 = true;
                } else if (a[i].rfind("ct=", 0) == 0) {
                    table = a[i].substr(3);
                }
            }
            slot.bitmap = platform::gdi::createDib(
                w, h, bpp, topDown, bpp <= 8 ? namedTable(table, bpp) : std::vector<RGBQUAD>{},
                nullptr, is565);
        }
        if (!slot.bitmap) {
            throw ParseError("surface creation failed");
        }
        slot.dc = CreateCompatibleDC(nullptr);
        SelectObject(slot.dc, slot.bitmap);
        // The slot shares the pixel store behind the bitmap, so direct writes through it and
        // drawing through the DC both change the same pixels.
        slot.surface = platform::gdi::find<BitmapObject>(slot.bitmap)->surface;
        surfaces_[a.at(1)] = slot;
    } else if (c == "fill") {
        fill(surface(a.at(1)), a);
    } else if (c == "pixel") {
        Surface& s = *surface(a.at(1)).surface;
        // Writes straight into the pixel store, bypassing the DC's mode and clipping.
        s.set(arg(2), arg(3), pixelValue(s, a.at(4)));
    } else if (c == "textcolor") {
        SetTextColor(dcOf(1), parseColour(a.at(2)));
    } else if (c == "bkcolor") {
        SetBkColor(dcOf(1), parseColour(a.at(2)));
    } else if (c == "bkmode") {
        SetBkMode(dcOf(1), a.at(2) == "opaque" ? OPAQUE : TRANSPARENT);
    } else if (c == "rop2") {
        SetROP2(dcOf(1), parseRop2(a.at(2)));
    } else if (c == "stretchmode") {
        static const char* modes[] = {"blackonwhite", "whiteonblack", "coloroncolor", "halftone"};
        const auto it = std::find(std::begin(modes), std::end(modes), a.at(2));
        // The mode's position plus one gives BLACKONWHITE 1 through HALFTONE 4.
        SetStretchBltMode(dcOf(1), static_cast<int>(it - std::begin(modes)) + 1);
    } else if (c == "brushorg") {
        SetBrushOrgEx(dcOf(1), arg(2), arg(3), nullptr);
    } else if (c == "pen") {
        static const char* styles[] = {"solid",      "dash", "dot",        "dashdot",
                                       "dashdotdot", "null", "insideframe"};
        const auto it = std::find(std::begin(styles), std::end(styles), a.at(2));
        // The style's position in the list, PS_SOLID 0 through PS_INSIDEFRAME 6, is used as the
        // pen style.
        HPEN pen =
            CreatePen(static_cast<int>(it - std::begin(styles)), arg(3), parseColour(a.at(4)));
        track(pen);
        SelectObject(dcOf(1), pen);
    } else if (c == "brush") {
        SurfaceSlot& slot = surface(a.at(1));
        SelectObject(slot.dc, makeBrush(a, 2, slot));
    } else if (c == "clip") {
        SelectClipRgn(dcOf(1), a.at(2) == "none" ? nullptr : region(a.at(2)));
    } else if (c == "bitblt" || c == "stretchblt") {
        const bool stretch = c == "stretchblt";
        // "-" means no source DC. bitblt has the ROP at word 9; stretchblt adds a source width and
        // height, which moves it to word 11.
        HDC src = a.at(6) == "-" ? nullptr : dcOf(6);
        const DWORD rop = parseRop3(a.at(stretch ? 11 : 9));
        const BOOL ok =
            stretch ? StretchBlt(dcOf(1), arg(2), arg(3), arg(4), arg(5), src, arg(7), arg(8),
                                 arg(9), arg(10), rop)
                    : BitBlt(dcOf(1), arg(2), arg(3), arg(4), arg(5), src, arg(7), arg(8), rop);
        if (!ok) {
            // A failed blit is logged instead of thrown, so the expected log can record it.
            log.push_back(prefix + "ERROR " + c);
        }
    } else if (c == "patblt") {
        PatBlt(dcOf(1), arg(2), arg(3), arg(4), arg(5), parseRop3(a.at(6)));
    } else if (c == "rectangle") {
        Rectangle(dcOf(1), arg(2), arg(3), arg(4), arg(5));
    } else if (c == "ellipse") {
        Ellipse(dcOf(1), arg(2), arg(3), arg(4), arg(5));
    } else if (c == "moveto") {
        MoveToEx(dcOf(1), arg(2), arg(3), nullptr);
    } else if (c == "lineto") {
        LineTo(dcOf(1), arg(2), arg(3));
    } else if (c == "polyline") {
        std::vector<POINT> points;
        for (std::size_t i = 2; i + 1 < a.size(); i += 2) {
            points.push_back(POINT{arg(i), arg(i + 1)});
        }
        Polyline(dcOf(1), points.data(), static_cast<int>(points.size()));
    } else if (c == "fillrect") {
        SurfaceSlot& slot = surface(a.at(1));
        const RECT r{arg(2), arg(3), arg(4), arg(5)};
        FillRect(slot.dc, &r, makeBrush(a, 6, slot));
    } else if (c == "rgn") {
        const std::string& name = a.at(1);
        const std::string& kind = a.at(2);
        // offset moves an existing region in place and logs nothing.
        if (kind == "offset") {
            OffsetRgn(region(name), arg(3), arg(4));
            return;
        }
        HRGN r = nullptr;
        if (kind == "rect") {
            r = CreateRectRgn(arg(3), arg(4), arg(5), arg(6));
        } else if (kind == "ellipse") {
            r = CreateEllipticRgn(arg(3), arg(4), arg(5), arg(6));
        } else if (kind == "empty") {
            r = CreateRectRgn(0, 0, 0, 0);
        } else if (kind == "combine") {
            // The mode's position plus one gives RGN_AND 1 through RGN_COPY 5, and the resulting
            // region type is logged.
            static const char* modes[] = {"and", "or", "xor", "diff", "copy"};
            const auto it = std::find(std::begin(modes), std::end(modes), a.at(5));
            r = CreateRectRgn(0, 0, 0, 0);
            const int type = CombineRgn(r, region(a.at(3)), region(a.at(4)),
                                        static_cast<int>(it - std::begin(modes)) + 1);
            log.push_back(prefix + "combine " + name + " = " + a[3] + " " + a[5] + " " + a[4] +
                          " -> type " + std::to_string(type));
        }
        // Reusing a name deletes the region it held before.
        if (auto old = regions_.find(name); old != regions_.end()) {
            DeleteObject(old->second);
        }
        regions_[name] = r;
    } else if (c == "rgnlog") {
        auto object = platform::gdi::find<platform::gdi::RegionObject>(region(a.at(1)));
        // Logs the region's type, its rectangle count and each rectangle as left, top, right,
        // bottom.
        const auto& rects = object->region.rects();
        std::string text = "rgn " + a[1] + " type=" + std::to_string(object->region.type()) +
                           " n=" + std::to_string(rects.size());
        for (const RECT& r : rects) {
            text += " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                    std::to_string(r.right) + "," + std::to_string(r.bottom);
        }
        log.push_back(text);
    } else if (c == "framergn") {
        SurfaceSlot& slot = surface(a.at(1));
        // Syntax is framergn NAME REGION WIDTH HEIGHT followed by the brush words.
        FrameRgn(slot.dc, region(a.at(2)), makeBrush(a, 5, slot), arg(3), arg(4));
    } else if (c == "fillrgn") {
        SurfaceSlot& slot = surface(a.at(1));
        FillRgn(slot.dc, region(a.at(2)), makeBrush(a, 3, slot));
    } else if (c == "paintrgn") {
        PaintRgn(dcOf(1), region(a.at(2)));
    } else if (c == "invertrgn") {
        InvertRgn(dcOf(1), region(a.at(2)));
    } else if (c == "setpixel") {
        const COLORREF colour = parseColour(a.at(4));
        // Logs both the requested colour and the colour SetPixel reports back.
        const COLORREF got = SetPixel(dcOf(1), arg(2), arg(3), colour);
        log.push_back(prefix + "setpixel " + a[1] + " " + a[2] + " " + a[3] + " " + hex(colour) +
                      " -> " + hex(got));
    } else if (c == "getpixel") {
        const COLORREF got = GetPixel(dcOf(1), arg(2), arg(3));
        log.push_back(prefix + "getpixel " + a[1] + " " + a[2] + " " + a[3] + " -> " + hex(got));
    } else if (c == "colortable") {
        std::vector<RGBQUAD> colours;
        for (std::size_t i = 3; i < a.size(); ++i) {
            const COLORREF v = parseHexColour(a[i]);
            colours.push_back(RGBQUAD{GetBValue(v), GetGValue(v), GetRValue(v), 0});
        }
        // Syntax is colortable NAME START followed by #RRGGBB colours; the count SetDIBColorTable
        // reports is logged.
        const UINT set = SetDIBColorTable(dcOf(1), static_cast<UINT>(arg(2)),
                                          static_cast<UINT>(colours.size()), colours.data());
        log.push_back(prefix + "colortable " + a[1] + " " + a[2] +
                      " n=" + std::to_string(colours.size()) + " -> " + std::to_string(set));
    } else if (c == "dump") {
        // The dump file name defaults to the surface's name.
        dump(a.at(1), a.size() > 2 ? a[2] : a[1]);
    } else {
        throw ParseError("unknown command " + c);
    }
}

} // namespace

Outcome runScenario(const std::filesystem::path& script, const std::filesystem::path& expected,
                    const std::filesystem::path& actual) {
    std::ifstream in(script);
    if (!in) {
        return {false, "cannot read " + script.string()};
    }
    Scene scene(expected, actual);
    std::string line;
    int number = 0;
    std::vector<std::string> lines;
    // All lines are read before any runs, so a low-confidence marker anywhere makes the whole
    // script loose.
    while (std::getline(in, line)) {
        lines.push_back(line);
        if (line.find("# confidence: low") != std::string::npos) {
            scene.loose = true;
        }
    }
    try {
        for (const std::string& l : lines) {
            scene.run(l, ++number);
        }
    } catch (const std::exception& e) {
        // number holds the line that threw.
        return {false, "line " + std::to_string(number) + ": " + e.what()};
    }
    scene.log.push_back("end ok");
    std::ifstream logFile(expected / "log.txt");
    std::vector<std::string> wanted;
    while (std::getline(logFile, line)) {
        // Trailing carriage returns and spaces are stripped from each expected line. Without a
        // log.txt, "end ok" is compared with "(nothing)" and the check fails.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        wanted.push_back(line);
    }
    // Only the first mismatch is reported; a log that runs out reads as "(nothing)".
    for (std::size_t i = 0; i < std::max(wanted.size(), scene.log.size()); ++i) {
        const std::string got = i < scene.log.size() ? scene.log[i] : "(nothing)";
        const std::string want = i < wanted.size() ? wanted[i] : "(nothing)";
        if (got != want) {
            scene.differences.push_back("log: " + got + " instead of " + want);
            break;
        }
    }
    if (scene.differences.empty()) {
        return {true, {}};
    }
    std::string detail = scene.differences.front();
    for (std::size_t i = 1; i < scene.differences.size(); ++i) {
        detail += "; " + scene.differences[i];
    }
    return {false, detail};
}

Summary runFolder(const std::filesystem::path& folder, std::ostream* out) {
    Summary summary;
    std::vector<std::filesystem::path> scripts;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "cases")) {
        if (entry.path().extension() == ".txt") {
            scripts.push_back(entry.path());
        }
    }
    // Sorting fixes the order in which scripts run and failures are listed.
    std::sort(scripts.begin(), scripts.end());
    for (const auto& script : scripts) {
        const std::string name = script.stem().string();
        // Each script's expectations live under expected/<script name without extension>.
        const Outcome outcome = runScenario(script, folder / "expected" / name);
        if (outcome.passed) {
            ++summary.passed;
            continue;
        }
        ++summary.failed;
        summary.failures.push_back(name);
        if (out) {
            *out << name << ": " << outcome.detail << "\n";
        }
    }
    return summary;
}

} // namespace replay
