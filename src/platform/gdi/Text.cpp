/*
 * Implements GDI font handles, text metrics, extents and drawing on top of FreeType and
 * fontconfig. CreateFontIndirectW only stores the LOGFONTW in a handle object. The other calls
 * read the selected font from the device context's state and turn it into a sized FreeType face
 * through the process-wide FaceCache, then take metrics or glyph advances from that face.
 * ExtTextOutW may first fill the opaque rectangle or the text cell with the background colour. It
 * then renders each character as a monochrome bitmap and sets the lit pixels in the context's
 * surface, clipped to its drawable region.
 */
#include "platform/kernel/Text.h"
#include "platform/gdi/Colour.h"
#include "platform/gdi/Raster.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace platform::gdi {

namespace {

// Faces the units ask for by their Windows names; fontconfig finds the installed equivalent.
std::string familyFor(const LOGFONTW& font) {
    std::string name = text::toUtf8(text::view(font.lfFaceName));
    // An empty name and each of the listed Windows UI aliases map to fontconfig's generic
    // sans-serif family; any other name is passed on unchanged for fontconfig to match or
    // substitute.
    if (name.empty() || name == "MS Sans Serif" || name == "Microsoft Sans Serif" ||
        name == "MS Shell Dlg" || name == "MS Shell Dlg 2" || name == "System") {
        return "sans-serif";
    }
    return name;
}

// A sized FreeType face for one logical font: FreeType and fontconfig live here and nowhere else.
class FaceCache {
public:
    static FaceCache& instance() {
        // Allocated on first use and never deleted, so the FT_Face pointers it hands out stay
        // valid for the whole process; the function-local static makes the first construction
        // thread-safe.
        static FaceCache* cache = new FaceCache; // lives for the process; faces are shared
        return *cache;
    }

    // The face sized for the font, or null when no font file is found.
    FT_Face face(const LOGFONTW& font) {
        // One lock covers the map and every FreeType call made through the cache, since a FreeType
        // library and its faces must not be used from several threads at once.
        std::lock_guard guard(lock_);
        // When FreeType failed to initialise, every lookup yields null and each caller returns
        // FALSE.
        if (!library_) {
            return nullptr;
        }
        const std::string family = familyFor(font);
        const bool bold = font.lfWeight >= 600;
        const bool italic = font.lfItalic != 0;
        // Weights of 600 and up count as bold, so 600 and 700 share one face. Example: bold,
        // upright Arial at height -13 gives the key "Arial|b|-13", and regular italic gives
        // "Arial|i|-13".
        const std::string key =
            family + (bold ? "|b" : "|") + (italic ? "i|" : "|") + std::to_string(font.lfHeight);
        if (auto it = faces_.find(key); it != faces_.end()) {
            return it->second;
        }
        FT_Face face = open(family, bold, italic);
        if (face) {
            size(face, font.lfHeight);
        }
        // A failed open is stored as null too, so a font that cannot be found is not searched for
        // again on each call.
        faces_[key] = face;
        return face;
    }

private:
    FaceCache() {
        // On failure library_ stays null, which face() checks before any other work.
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
        }
        // Fonts are matched once per logical font; fontconfig's caches go at exit.
        if (FcInit()) {
            // The constructor runs once, so FcFini is registered only once.
            std::atexit(FcFini);
        }
    }

    // Builds a pattern from family, weight and slant, applies the configuration and default
    // substitutions that FcFontMatch needs, and opens the matched file at its face index. Returns
    // null when nothing matches, the match has no file, or FreeType cannot open it; both patterns
    // are destroyed on every path.
    FT_Face open(const std::string& family, bool bold, bool italic) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        FT_Face face = nullptr;
        if (match) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
                // When the match carries no index, index stays 0, the first face in the file.
                FcPatternGetInteger(match, FC_INDEX, 0, &index);
                if (FT_New_Face(library_, reinterpret_cast<const char*>(file), index, &face) != 0) {
                    face = nullptr;
                }
            }
            FcPatternDestroy(match);
        }
        return face;
    }

    // Negative heights are the em size in pixels, positive ones the whole cell; zero is the
    // dialog default.
    static void size(FT_Face face, LONG height) {
        if (height == 0) {
            height = -11;
        }
        long em = std::labs(height);
        if (height > 0 && face->units_per_EM > 0) {
            const double cell = face->ascender - face->descender;
            // Example: height 16 on a face with 2048 units per em, ascender 1854 and descender
            // -434 gives a cell of 2288 units and an em of round(16 * 2048 / 2288) = 14 pixels;
            // height 0 becomes -11, an em of 11.
            em = std::lround(height * face->units_per_EM / (cell > 0 ? cell : face->units_per_EM));
        }
        // The em is clamped to 1..2048 pixels before it is passed to FreeType.
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::clamp(em, 1l, 2048l)));
    }

    std::mutex lock_;
    FT_Library library_ = nullptr;
    // Keyed by family, style and height; entries may be null, and faces are never freed.
    std::map<std::string, FT_Face> faces_;
};

// Line metrics in whole pixels at the face's current size.
struct Metrics {
    int ascent = 0;
    int descent = 0;
    int em = 0;
};

Metrics metricsOf(FT_Face face) {
    Metrics m;
    // Size metrics are 26.6 fixed point: adding 63 and shifting by 6 rounds up to whole pixels,
    // e.g. 705 becomes 12. The descender is negated because FreeType gives it as a negative value.
    m.ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    m.descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    // Nominal em height in pixels, used for the internal leading.
    m.em = face->size->metrics.y_ppem;
    return m;
}

// With no font selected the result is a zeroed LOGFONTW, which familyFor turns into sans-serif and
// size() into the default height.
LOGFONTW fontOf(const DcState& state) {
    LOGFONTW font{};
    if (state.font) {
        font = state.font->font;
    }
    return font;
}

int advanceOf(FT_Face face, char16_t c) {
    // Loads with the same mono target that ExtTextOutW renders with, so measured widths match the
    // drawn advances. A character that fails to load counts as zero width.
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) {
        return 0;
    }
    // The advance is 26.6 fixed point; adding 32 before the shift rounds it to the nearest pixel.
    return static_cast<int>((face->glyph->advance.x + 32) >> 6);
}

} // namespace

} // namespace platform::gdi

using namespace platform::gdi;

HFONT CreateFontIndirectW(const LOGFONTW* font) {
    if (!font) {
        return nullptr;
    }
    // Only the LOGFONTW is copied; no face is opened until a device context uses the font.
    auto object = std::make_shared<FontObject>();
    object->font = *font;
    return enter<HFONT>(object);
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
    auto context = find<DeviceContext>(dc);
    if (!context || !metrics) {
        return FALSE;
    }
    const LOGFONTW font = fontOf(context->state);
    FT_Face face = FaceCache::instance().face(font);
    if (!face) {
        return FALSE;
    }
    const Metrics m = metricsOf(face);
    *metrics = TEXTMETRICW{};
    metrics->tmAscent = m.ascent;
    metrics->tmDescent = m.descent;
    metrics->tmHeight = m.ascent + m.descent;
    // The cell height minus the em, never below zero. Example: ascent 12 and descent 3 with an em
    // of 13 give tmHeight 15 and leading 2.
    metrics->tmInternalLeading = std::max(0, metrics->tmHeight - m.em);
    // The average width is taken as the advance of 'x'.
    metrics->tmAveCharWidth = advanceOf(face, u'x');
    metrics->tmMaxCharWidth = static_cast<LONG>((face->size->metrics.max_advance + 63) >> 6);
    // An unspecified weight of 0 is reported as FW_NORMAL.
    metrics->tmWeight = font.lfWeight ? font.lfWeight : FW_NORMAL;
    metrics->tmDigitizedAspectX = metrics->tmDigitizedAspectY = 96;
    metrics->tmFirstChar = 0x20;
    metrics->tmLastChar = 0xFFFC;
    metrics->tmDefaultChar = u'?';
    metrics->tmBreakChar = u' ';
    metrics->tmItalic = font.lfItalic;
    metrics->tmUnderlined = font.lfUnderline;
    metrics->tmStruckOut = font.lfStrikeOut;
    metrics->tmCharSet = font.lfCharSet;
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
    auto context = find<DeviceContext>(dc);
    // A count of 0 is accepted with a null text and yields width 0.
    if (!context || !size || count < 0 || (count > 0 && !text)) {
        return FALSE;
    }
    FT_Face face = FaceCache::instance().face(fontOf(context->state));
    if (!face) {
        return FALSE;
    }
    long width = 0;
    for (int i = 0; i < count; ++i) {
        // The width is the plain sum of rounded advances, with no kerning; the height equals
        // tmHeight.
        width += advanceOf(face, text[i]);
    }
    const Metrics m = metricsOf(face);
    *size = SIZE{static_cast<LONG>(width), m.ascent + m.descent};
    return TRUE;
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* advances) {
    auto context = find<DeviceContext>(dc);
    if (!context || (count > 0 && !text)) {
        return FALSE;
    }
    FT_Face face = FaceCache::instance().face(fontOf(context->state));
    if (!face) {
        return FALSE;
    }
    DcState& state = context->state;
    Surface& surface = context->surface();
    const Metrics m = metricsOf(face);
    // A zero-size rectangle converts the logical origin to device coordinates.
    const RECT origin = toDevice(state, RECT{x, y, x, y});
    Region area = context->drawable();
    // ETO_CLIPPED narrows the drawable region to the given rectangle for both the background cell
    // and the glyphs.
    if (rect && (options & ETO_CLIPPED)) {
        area = area.intersect(toDevice(state, *rect));
    }
    const std::uint32_t background = penValue(state, surface, state.bkColour);
    if (rect && (options & ETO_OPAQUE)) {
        fillArea(*context, Region(toDevice(state, *rect)), ropIndex(PATCOPY),
                 solidPattern(background));
    }
    // Caller-supplied advances replace the font's advances for the whole string, in the cell width
    // and in the pen steps alike.
    long width = 0;
    for (UINT i = 0; i < count; ++i) {
        width += advances ? advances[i] : advanceOf(face, text[i]);
    }
    // In OPAQUE background mode the text cell is filled only when the rectangle has not already
    // been filled. The bottom is passed as a 64-bit value into clampedRect.
    if (state.bkMode == OPAQUE && !(rect && (options & ETO_OPAQUE))) {
        const RECT cell = clampedRect(origin.left, origin.top, origin.left + width,
                                      static_cast<long long>(origin.top) + m.ascent + m.descent);
        fillArea(*context, area.intersect(cell), ropIndex(PATCOPY), solidPattern(background));
    }
    const std::uint32_t ink = penValue(state, surface, state.textColour);
    // The bounding box rejects whole glyph rows cheaply; each pixel is then tested against the
    // exact region.
    const RECT box = area.box();
    long pen = origin.left;
    const long baseline = origin.top + m.ascent;
    for (UINT i = 0; i < count; ++i) {
        if (FT_Load_Char(face, text[i], FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
            continue;
        }
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        // bitmap_top counts upward from the baseline, so it is subtracted to get the device row.
        const long left = pen + g->bitmap_left, top = baseline - g->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row) {
            const long py = top + row;
            if (py < box.top || py >= box.bottom) {
                continue;
            }
            // Rows are addressed through the pitch, which may differ from the pixel width.
            const unsigned char* bits = bm.buffer + static_cast<long>(row) * bm.pitch;
            for (unsigned col = 0; col < bm.width; ++col) {
                // Mono bitmaps pack eight pixels per byte, most significant bit first: column 10
                // is bit 5 of byte 1. Other pixel modes count as lit from 128.
                const bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO
                                    ? (bits[col >> 3] >> (7 - (col & 7))) & 1
                                    : bits[col] >= 128;
                const long px = left + col;
                if (on && area.contains(static_cast<int>(px), static_cast<int>(py))) {
                    surface.set(static_cast<int>(px), static_cast<int>(py), ink);
                }
            }
        }
        pen += advances ? advances[i] : static_cast<long>((g->advance.x + 32) >> 6);
    }
    return TRUE;
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
    // A negative count is refused here because it would become a huge UINT in the cast below.
    if (count < 0) {
        return FALSE;
    }
    return ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}
