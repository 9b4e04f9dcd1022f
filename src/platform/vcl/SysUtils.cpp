/*
 * Converts between integers and UTF-16 text: decimal output, blank trimming, and parsing of signed
 * decimal or '$'/"0x" hexadecimal. StrToInt and StrToIntDef both go through TryStrToInt and differ
 * only in whether a failure throws or yields the fallback.
 */
#include "platform/vcl/SysUtils.h"

#include <limits>

String IntToStr(long long value) {
    return platform::text::fromUtf8(std::to_string(value));
}

String Trim(const String& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    // Every code unit at or below the space counts as blank, control characters included;
    // all-blank text yields an empty string.
    while (begin < end && text[begin] <= u' ') {
        ++begin;
    }
    while (end > begin && text[end - 1] <= u' ') {
        --end;
    }
    return text.substr(begin, end - begin);
}

bool TryStrToInt(const String& text, int& value) {
    const String s = Trim(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Empty text, or a sign or prefix with no digits after it, fails here.
    if (i == s.size()) {
        return false;
    }
    long long n = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i];
        int digit = 0;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (base == 16 && c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (base == 16 && c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else {
            return false;
        }
        // The limit check runs after every digit, so n stays far inside the long long range
        // however long the text is.
        n = n * base + digit;
        // Hexadecimal text may name any 32-bit pattern; decimal must fit an int.
        const long long limit = base == 16 ? 0xFFFFFFFFLL : std::numeric_limits<int>::max() + 1LL;
        // Decimal allows one past INT_MAX here so "-2147483648" survives the loop; the sign check
        // below then rejects a positive "2147483648".
        if (n > limit) {
            return false;
        }
    }
    if (negative) {
        n = -n;
    }
    if (base == 10 &&
        (n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min())) {
        return false;
    }
    // Going through uint32_t turns hex "$FFFFFFFF" (4294967295) into -1, while decimal values pass
    // unchanged.
    value = static_cast<int>(static_cast<std::uint32_t>(n));
    return true;
}

int StrToInt(const String& text) {
    int value = 0;
    if (!TryStrToInt(text, value)) {
        throw EConvertError(u"''" + text + u"'' is not a valid integer value");
    }
    return value;
}

int StrToIntDef(const String& text, int fallback) {
    int value = 0;
    return TryStrToInt(text, value) ? value : fallback;
}
