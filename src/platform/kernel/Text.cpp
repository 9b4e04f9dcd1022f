/*
 * Converts between UTF-16 strings, UTF-8 and Windows code pages, and upper-cases text for
 * case-blind comparison. UTF-8 is coded by hand in both directions. Other code pages go through
 * iconv descriptors cached per thread; a code page iconv lacks is replaced by 1252 and, failing
 * that, by an ASCII-only mapping. CP_ACP is resolved to ansiCodePage() before any lookup, and both
 * code-page converters reset their descriptor before use, so a cached descriptor carries no state
 * from one call to the next.
 */
#include "platform/kernel/Text.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cwctype>
#include <iconv.h>
#include <locale.h>
#include <map>
#include <memory>

namespace platform::text {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Encodes one code point in 1 to 4 bytes by range; U+00E9 gives 0xC3 0xA9 (0xE9 >> 6 = 3, 0xE9 &
// 0x3F = 0x29).
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Code points past U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving 0xD83D
// and 0xDE00.
void appendUtf16(String& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (c >> 10));
        out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
}

// iconv names code pages as CP plus the number, so 1252 gives CP1252.
std::string iconvName(UINT codePage) {
    if (codePage == CP_UTF8) {
        return "UTF-8";
    }
    return "CP" + std::to_string(codePage);
}

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// One descriptor per direction and code page and thread: iconv state is not shareable.
iconv_t converter(UINT codePage, bool toUnicode) {
    thread_local std::map<std::pair<UINT, bool>, IconvHandle> cache;
    auto& slot = cache[{codePage, toUnicode}];
    // An open that fails leaves its slot empty, so it is tried again on the next call.
    if (!slot) {
        const std::string page = iconvName(codePage);
        iconv_t cd =
            toUnicode ? iconv_open("UTF-16LE", page.c_str()) : iconv_open(page.c_str(), "UTF-16LE");
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            // With even 1252 missing, the failure value goes back and callers map only ASCII.
            if (codePage == 1252) {
                return cd;
            }
            return converter(1252, toUnicode);
        }
        slot.reset(cd);
    }
    return static_cast<iconv_t>(slot.get());
}

UINT resolve(UINT codePage) {
    return codePage == CP_ACP ? ansiCodePage() : codePage;
}

} // namespace

UINT ansiCodePage() {
    const char* value = std::getenv("FABRISK_ACP");
    if (value && *value) {
        char* end = nullptr;
        const unsigned long page = std::strtoul(value, &end, 10);
        // The whole value must be decimal and within 1 to 65535; "437x" or "0" keeps 1252.
        if (*end == '\0' && page > 0 && page < 0x10000) {
            return static_cast<UINT>(page);
        }
    }
    return 1252;
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one makes one code point: 0xD83D 0xDE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = U+1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = replacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

String fromUtf8(std::string_view text) {
    String out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t c = 0;
        // min is the smallest value the sequence length may carry, so overlong forms such as 0xC0
        // 0x80 for NUL are rejected.
        char32_t min = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, min = 0x10000;
        } else {
            appendUtf16(out, replacement);
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j <= static_cast<std::size_t>(extra); ++j) {
            if (i + j >= text.size() || (static_cast<unsigned char>(text[i + j]) & 0xC0) != 0x80) {
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3F);
        }
        // A short sequence, an overlong form, a value past U+10FFFF or an encoded surrogate yields
        // a single U+FFFD for the lead byte and the continuation bytes read; a truncated 0xE2 0x82
        // at the end consumes both bytes.
        if (j <= static_cast<std::size_t>(extra) || c < min || c > 0x10FFFF ||
            (c >= 0xD800 && c <= 0xDFFF)) {
            appendUtf16(out, replacement);
            i += j;
            continue;
        }
        appendUtf16(out, c);
        i += j;
    }
    return out;
}

std::string toCodePage(std::u16string_view text, UINT codePage) {
    codePage = resolve(codePage);
    if (codePage == CP_UTF8) {
        return toUtf8(text);
    }
    iconv_t cd = converter(codePage, false);
    std::string out;
    // Without any descriptor, ASCII passes through and every other unit becomes '?'.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (char16_t c : text) {
            out += c < 0x80 ? static_cast<char>(c) : '?';
        }
        return out;
    }
    // Clears shift state a cached descriptor may keep from an earlier call.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const char* in = reinterpret_cast<const char*>(text.data());
    std::size_t inLeft = text.size() * sizeof(char16_t);
    char buffer[256];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t r = iconv(cd, const_cast<char**>(&in), &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        // E2BIG only means the 256-byte buffer filled; the loop drains it and goes on.
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // An unconvertible or broken character: skip one code point and mark it.
            out += '?';
            const auto unitAt = [&](std::size_t i) {
                return static_cast<char16_t>(static_cast<unsigned char>(in[i]) |
                                             (static_cast<unsigned char>(in[i + 1]) << 8));
            };
            // A valid surrogate pair is skipped as one code point, so it gives one '?' rather than
            // two.
            const bool pair = inLeft >= 4 && unitAt(0) >= 0xD800 && unitAt(0) <= 0xDBFF &&
                              unitAt(2) >= 0xDC00 && unitAt(2) <= 0xDFFF;
            const std::size_t skip = pair ? 4 : 2;
            in += std::min(skip, inLeft);
            inLeft -= std::min(skip, inLeft);
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    // Flushes any closing shift sequence the target encoding needs.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    return out;
}

String fromCodePage(std::string_view bytes, UINT codePage) {
    codePage = resolve(codePage);
    if (codePage == CP_UTF8) {
        return fromUtf8(bytes);
    }
    iconv_t cd = converter(codePage, true);
    String out;
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (char b : bytes) {
            out += static_cast<unsigned char>(b) < 0x80 ? static_cast<char16_t>(b) : u'\uFFFD';
        }
        return out;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const char* in = bytes.data();
    std::size_t inLeft = bytes.size();
    char16_t buffer[128];
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(buffer);
        std::size_t outLeft = sizeof buffer;
        const std::size_t r = iconv(cd, const_cast<char**>(&in), &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>((outPtr - reinterpret_cast<char*>(buffer)) /
                                                    sizeof(char16_t)));
        // A byte the code page does not map gets one U+FFFD, and conversion resumes at the next
        // byte.
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += u'\uFFFD';
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

String upperCase(std::u16string_view text) {
    // Created once; if the locale is missing, non-ASCII units stay as they are.
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    String out(text);
    for (char16_t& c : out) {
        if (c < 0x80) {
            if (c >= u'a' && c <= u'z') {
                c = static_cast<char16_t>(c - 32);
            }
        } else if (utf8 && (c < 0xD800 || c > 0xDFFF)) {
            const wint_t upper = towupper_l(static_cast<wint_t>(c), utf8);
            if (upper < 0x10000) {
                c = static_cast<char16_t>(upper);
            }
        }
    }
    return out;
}

bool equalsNoCase(std::u16string_view a, std::u16string_view b) {
    // The length check is a quick reject; upper-casing keeps the length, so texts of different
    // lengths cannot match.
    return a.size() == b.size() && upperCase(a) == upperCase(b);
}

std::u16string_view view(LPCWSTR text) {
    return text ? std::u16string_view(text) : std::u16string_view();
}

} // namespace platform::text
