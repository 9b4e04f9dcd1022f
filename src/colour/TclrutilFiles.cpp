/*
 * Reads and writes one colour record in the layout that a version number selects. Version 0 is a
 * fixed 10-byte record. Version 1 adds legacy Info bits, ANSI file and colour names and a Pantone
 * name. Later versions use a 53-byte fixed part, UTF-16 names and a tag block. RecordReader checks
 * every stored count against the bytes left in the file before it reads or allocates. RecordWriter
 * builds the whole record in memory and writes it in one flush. readAdditional and writeAdditional
 * handle the optional tag block that starts with a marker byte, and old tag numbers are renumbered
 * on reading.
 */
#include "colour/Tclrutil.h"

#include "platform/kernel/Files.h"
#include "platform/kernel/LastError.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// readAdditional accepts either marker as the start of a tag block, but writeAdditional only ever
// writes blockMarker.
constexpr BYTE blockMarker = 255;
constexpr BYTE olderBlockMarker = 50;
// Each tag header is a word tag, a word type and a dword element count, 8 bytes, so a count of N
// tags needs at least 8N bytes.
constexpr std::size_t tagHeaderSize = 8;

// Legacy Info bits of version-1 records.
constexpr WORD legacyUser = 0x10;
// legacyToInfo maps these to UserBit and LegacyBit; WriteToFile sets only legacyUser.
constexpr WORD legacyFlag = 0x80;

// Reads little-endian fields at the file's position and knows how much the file still holds, so
// that no stored count or length is used, or allocated for, beyond what is really there.
class RecordReader {
public:
    // remaining_ is the file size minus the current position. For example, size 100 at position 90
    // gives 10. If either query fails, remaining_ stays 0 and every later read fails.
    explicit RecordReader(HANDLE file) : file_(file) {
        LONG high = 0;
        const DWORD low = SetFilePointer(file, 0, &high, FILE_CURRENT);
        // A low part of 0xFFFFFFFF is also a valid position, so only GetLastError tells a real
        // failure apart.
        if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
            return;
        }
        DWORD sizeHigh = 0;
        const DWORD sizeLow = GetFileSize(file, &sizeHigh);
        if (sizeLow == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
            return;
        }
        // high goes through DWORD first so that a negative LONG is not sign-extended into the
        // upper bits.
        const auto position = (static_cast<std::uint64_t>(static_cast<DWORD>(high)) << 32) | low;
        const auto size = (static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow;
        // A position past the end leaves nothing to read rather than wrapping.
        remaining_ = size > position ? size - position : 0;
    }

    bool holds(std::uint64_t bytes) const { return bytes <= remaining_; }

    // Exactly `size` bytes, or false; a request beyond the end of the file reads nothing.
    bool bytes(void* out, std::size_t size) {
        if (!holds(size)) {
            return false;
        }
        auto* to = static_cast<BYTE*>(out);
        while (size > 0) {
            // Each ReadFile call asks for at most 2^30 bytes, so the count always fits a DWORD.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
            DWORD done = 0;
            if (!ReadFile(file_, to, chunk, &done, nullptr)) {
                return false;
            }
            // Only the bytes actually read are subtracted, clamped so the counter cannot wrap
            // below zero.
            remaining_ -= std::min<std::uint64_t>(done, remaining_);
            // A short read, such as one at the end of the file, fails the request even though its
            // bytes are already consumed.
            if (done != chunk) {
                return false;
            }
            to += chunk;
            size -= chunk;
        }
        return true;
    }

    bool word(WORD& out) {
        BYTE b[2];
        if (!bytes(b, sizeof b)) {
            return false;
        }
        // Little-endian: the bytes 0x34 0x12 give 0x1234.
        out = static_cast<WORD>(b[0] | (b[1] << 8));
        return true;
    }

    bool dword(DWORD& out) {
        BYTE b[4];
        if (!bytes(b, sizeof b)) {
            return false;
        }
        out = static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) |
              (static_cast<DWORD>(b[2]) << 16) | (static_cast<DWORD>(b[3]) << 24);
        return true;
    }

    // A 16-bit byte length and that many ANSI bytes.
    bool ansiText(std::string& out) {
        WORD length = 0;
        if (!word(length)) {
            return false;
        }
        // The length is at most 65535, so this allocation stays bounded whatever the file holds.
        out.resize(length);
        return bytes(out.data(), length);
    }

    // A 16-bit count of UTF-16 units including the terminating zero, then the units. The name is
    // what precedes the first zero, so a stored name without one cannot run past its count.
    bool wideText(std::optional<String>& out) {
        WORD count = 0;
        if (!word(count)) {
            return false;
        }
        // A count of 0 means no name; out keeps whatever the caller left in it.
        if (count == 0) {
            return true;
        }
        // Checked before the vector is allocated, so a large count on a short file allocates
        // nothing.
        if (!holds(count * std::uint64_t{2})) {
            return false;
        }
        std::vector<BYTE> raw(count * std::size_t{2});
        if (!bytes(raw.data(), raw.size())) {
            return false;
        }
        String text;
        // For example, count 3 with units 'A', 'B', 0 gives "AB".
        for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
            const auto unit = static_cast<char16_t>(raw[i] | (raw[i + 1] << 8));
            if (unit == 0) {
                break;
            }
            text.push_back(unit);
        }
        out = std::move(text);
        return true;
    }

    HANDLE file() const { return file_; }

private:
    HANDLE file_;
    std::uint64_t remaining_ = 0;
};

// Collects little-endian fields in a byte buffer; nothing reaches the file until flush.
class RecordWriter {
public:
    void byte(BYTE v) { buffer_.push_back(v); }
    void word(WORD v) {
        byte(static_cast<BYTE>(v));
        byte(static_cast<BYTE>(v >> 8));
    }
    void dword(DWORD v) {
        word(static_cast<WORD>(v));
        word(static_cast<WORD>(v >> 16));
    }
    void raw(const void* data, std::size_t size) {
        const auto* from = static_cast<const BYTE*>(data);
        buffer_.insert(buffer_.end(), from, from + size);
    }

    // Lengths are 16-bit: longer text is cut rather than wrapping the stored length.
    void ansiText(const std::string& text) {
        // For example, a 70000-byte string stores length 65535 and only its first 65535 bytes.
        const auto length = static_cast<WORD>(std::min<std::size_t>(text.size(), 0xFFFF));
        word(length);
        raw(text.data(), length);
    }
    void wideText(const std::optional<String>& text) {
        if (!text) {
            word(0);
            return;
        }
        // Built from c_str, so the view ends at the text's first zero unit.
        const std::u16string_view units(text->c_str());
        // The cap of 0xFFFE keeps length + 1 within a WORD.
        const auto length = std::min<std::size_t>(units.size(), 0xFFFE);
        // The stored count includes the terminator: "AB" is written as 3, 'A', 'B', 0. This
        // matches the count that RecordReader::wideText expects.
        word(static_cast<WORD>(length + 1));
        for (std::size_t i = 0; i < length; ++i) {
            word(units[i]);
        }
        word(0);
    }

    // Returns false on an error or a short write; chunks written before the failure stay in the
    // file.
    bool flush(HANDLE file) const {
        const BYTE* from = buffer_.data();
        std::size_t left = buffer_.size();
        while (left > 0) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
            DWORD done = 0;
            if (!WriteFile(file, from, chunk, &done, nullptr) || done != chunk) {
                return false;
            }
            from += chunk;
            left -= chunk;
        }
        return true;
    }

private:
    std::vector<BYTE> buffer_;
};

// Maps old tag numbers 20 to 23 onto 100 to 103, 40 onto 200 and 50 onto 65535, and leaves all
// others unchanged. It is applied only on reading, to the tag's low byte.
WORD renumberedTag(WORD tag) {
    switch (tag) {
    case 20:
        return 100;
    case 21:
        return 101;
    case 22:
        return 102;
    case 23:
        return 103;
    case 40:
        return 200;
    case 50:
        return 65535;
    default:
        return tag;
    }
}

// The block is optional. If no byte remains, or the next byte is neither marker, that byte is put
// back and the call succeeds with no tags. Otherwise a dword count follows, then each tag's 8-byte
// header and its element data, whose size is elements times ElementSize(type).
bool readAdditional(RecordReader& in, TAdditionalColorData& tags) {
    BYTE marker = 0;
    DWORD got = 0;
    // Reading only when a byte remains avoids a failed read at the end of the file.
    if (in.holds(1)) {
        got = in.bytes(&marker, 1) ? 1 : 0;
    }
    if (got == 0 || (marker != blockMarker && marker != olderBlockMarker)) {
        if (got != 0) {
            SetFilePointer(in.file(), -1, nullptr, FILE_CURRENT);
        }
        return true;
    }
    DWORD count = 0;
    // For example, a count of 1000 needs at least 8000 bytes; with fewer, the call fails before
    // any tag is read.
    if (!in.dword(count) || !in.holds(std::uint64_t{count} * tagHeaderSize)) {
        return false;
    }
    for (DWORD i = 0; i < count; ++i) {
        WORD tag = 0;
        WORD type = 0;
        DWORD elements = 0;
        if (!in.word(tag) || !in.word(type) || !in.dword(elements)) {
            return false;
        }
        // Only the low byte of the tag and of the type is used. Type 50 becomes 65535, just as tag
        // 50 does.
        tag = renumberedTag(tag & 0xFF);
        type = static_cast<WORD>(type & 0xFF);
        if (type == 50) {
            type = 65535;
        }
        // Computed in 64 bits so that the element count times the element size cannot overflow
        // before the holds check.
        const std::uint64_t size =
            std::uint64_t{elements} * TAdditionalColorDataTag::ElementSize(type);
        if (!in.holds(size)) {
            return false;
        }
        std::vector<BYTE> data(static_cast<std::size_t>(size));
        if (!in.bytes(data.data(), data.size())) {
            return false;
        }
        tags.Add(tag, type, elements, data.data());
    }
    return true;
}

// An empty list writes nothing, not even a marker, which readAdditional reads back as no block.
// Tags are written with their stored numbers and data, without renumbering.
void writeAdditional(RecordWriter& out, const TAdditionalColorData& tags) {
    if (tags.Count() == 0) {
        return;
    }
    out.byte(blockMarker);
    out.dword(static_cast<DWORD>(tags.Count()));
    for (int i = 0; i < tags.Count(); ++i) {
        const auto& item = tags.Item(i);
        out.word(item.Tag);
        out.word(item.Type);
        out.dword(item.Count);
        out.raw(item.Data.data(), item.Data.size());
    }
}

// Keeps the KindMask bits and turns 0x10 into UserBit and 0x80 into LegacyBit; every other legacy
// bit is dropped.
WORD legacyToInfo(WORD legacy) {
    WORD info = static_cast<WORD>(legacy & TColorData::KindMask);
    if (legacy & legacyUser) {
        info |= TColorData::UserBit;
    }
    if (legacy & legacyFlag) {
        info |= TColorData::LegacyBit;
    }
    return info;
}

// The four bytes go into RGBQUAD's fields in declaration order: blue, green, red, reserved.
RGBQUAD quadFrom(const BYTE* b) {
    return RGBQUAD{b[0], b[1], b[2], b[3]};
}

WORD wordAt(const BYTE* b) {
    return static_cast<WORD>(b[0] | (b[1] << 8));
}

} // namespace

// Reads only a tag block at the file's current position and passes its tags to Additional without
// clearing it first.
bool TColorData::ReadAdditionalData(HANDLE file) {
    RecordReader in(file);
    return readAdditional(in, Additional);
}

// With no tags, the buffer is empty and flush succeeds having written nothing.
bool TColorData::WriteAdditionalData(HANDLE file) const {
    RecordWriter out;
    writeAdditional(out, Additional);
    return out.flush(file);
}

// A negative version reads nothing and succeeds. It returns false, with no field set, when the
// fixed part cannot be read. Otherwise it returns whether the names and tags were read completely.
bool TColorData::ReadFromFile(HANDLE file, int version) {
    clearNamesAndTags();
    if (version < 0) {
        return true;
    }
    RecordReader in(file);
    bool complete = true;
    // Version 0 is 10 bytes: Info, Page, Number at offset 4, an unused byte, then Rgb at offset 6.
    if (version == 0) {
        BYTE b[10];
        if (!in.bytes(b, sizeof b)) {
            return false;
        }
        Info = wordAt(b);
        Page = wordAt(b + 2);
        Number = b[4];
        Rgb = quadFrom(b + 6);
    } else if (version == 1) {
        BYTE b[9];
        if (!in.bytes(b, sizeof b)) {
            return false;
        }
        const WORD legacy = wordAt(b);
        Page = wordAt(b + 2);
        Number = b[4];
        Rgb = quadFrom(b + 5);
        std::string pantoneName;
        if (legacy & legacyUser) {
            std::string fileName;
            std::string colorName;
            // Once one read fails, complete stays false and the later reads are skipped.
            complete = in.ansiText(fileName);
            if (complete && !fileName.empty()) {
                FileName = platform::text::fromCodePage(fileName);
            }
            complete = complete && in.ansiText(colorName);
            if (complete && !colorName.empty()) {
                ColorName = platform::text::fromCodePage(colorName);
            }
        }
        // The extra-data block belongs to the Pantone-name branch: after other kinds the next
        // record's first byte could pass for a marker.
        if (complete && (legacy & KindMask) == 6) {
            // The Pantone name is stored only when legacyFlag is clear.
            if (!(legacy & legacyFlag)) {
                complete = in.ansiText(pantoneName);
                // A partly read name is discarded rather than turned into a tag.
                if (!complete) {
                    pantoneName.clear();
                }
            }
            complete = complete && readAdditional(in, Additional);
        }
        // Info gets the name bits for whichever names were actually read, so its bits always agree
        // with FileName and ColorName.
        Info = static_cast<WORD>(legacyToInfo(legacy) | (ColorName ? ColorNameBit : 0) |
                                 (FileName ? FileNameBit : 0));
        // The name becomes a tag only when the block supplied none. It is stored with its zero, as
        // type 2 with a count of bytes including that zero: "ABC" gives 4.
        if (!pantoneName.empty() && Additional.Count() == 0) {
            pantoneName.push_back('\0');
            Additional.Add(PantoneNameTag, 2, static_cast<DWORD>(pantoneName.size()),
                           pantoneName.data());
        }
    } else {
        // Bytes 0 to 3 are skipped; WriteToFile puts the dword 1 there.
        BYTE b[53];
        if (!in.bytes(b, sizeof b)) {
            return false;
        }
        ExtraByte = b[4];
        Info = wordAt(b + 5);
        Page = wordAt(b + 7);
        Number = b[9];
        ExtraByte2 = b[10];
        ExtraWord1 = static_cast<SHORT>(wordAt(b + 11));
        ExtraWord2 = static_cast<SHORT>(wordAt(b + 13));
        ExtraWord3 = static_cast<SHORT>(wordAt(b + 15));
        Rgb = quadFrom(b + 17);
        std::memcpy(Components, b + 21, sizeof Components);
        // The names follow in this order, colour name then file name, only when their Info bits
        // are set, which is the order WriteToFile uses.
        if (Info & ColorNameBit) {
            complete = in.wideText(ColorName);
        }
        if (complete && (Info & FileNameBit)) {
            complete = in.wideText(FileName);
        }
        complete = complete && readAdditional(in, Additional);
    }
    // This runs on every path that read the fixed part, including records whose names or tags were
    // incomplete.
    NormalizeKind();
    return complete;
}

// Versions up to 1 are written in the 9-byte legacy layout; all others in the layout with a
// leading dword. The record is built in memory and written by one flush, whose result is returned.
bool TColorData::WriteToFile(HANDLE file, int version) const {
    RecordWriter out;
    if (version <= 1) {
        // Only the kind bits and UserBit are carried over. legacyFlag is never written, so a
        // reader of kind 6 expects a Pantone name.
        WORD legacy = static_cast<WORD>(Info & KindMask);
        if (Info & UserBit) {
            legacy |= legacyUser;
        }
        out.word(legacy);
        out.word(Page);
        out.byte(Number);
        out.raw(&Rgb, sizeof Rgb);
        // With the user bit set, both names are always written, an absent one as length 0, which
        // the reader leaves unset.
        if (legacy & legacyUser) {
            out.ansiText(FileName ? platform::text::toCodePage(*FileName) : std::string());
            out.ansiText(ColorName ? platform::text::toCodePage(*ColorName) : std::string());
        }
        // Kind 6 stores the Pantone name. If there is no such tag, an empty name is written.
        if ((legacy & KindMask) == 6) {
            // Stored without its terminating zero; the reader adds it back.
            std::string name;
            if (const auto* tag = Additional.FindTag(PantoneNameTag)) {
                const auto* text = reinterpret_cast<const char*>(tag->Data.data());
                // The search is bounded by the data size, so data without a zero is taken whole.
                name.assign(text, std::find(text, text + tag->Data.size(), '\0'));
            }
            out.ansiText(name);
        }
    } else {
        out.dword(1);
        out.byte(ExtraByte);
        out.word(Info);
        out.word(Page);
        out.byte(Number);
        out.byte(ExtraByte2);
        out.word(static_cast<WORD>(ExtraWord1));
        out.word(static_cast<WORD>(ExtraWord2));
        out.word(static_cast<WORD>(ExtraWord3));
        out.raw(&Rgb, sizeof Rgb);
        out.raw(Components, sizeof Components);
        // Each name is written only when its Info bit is set. If the bit is set but the name is
        // absent, a count of 0 is written, which the reader treats as no name.
        if (Info & ColorNameBit) {
            out.wideText(ColorName);
        }
        if (Info & FileNameBit) {
            out.wideText(FileName);
        }
        writeAdditional(out, Additional);
    }
    return out.flush(file);
}
