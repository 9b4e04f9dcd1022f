/*
 * Builds, once per blit, the rule that turns each source pixel value into a destination value. The
 * constructor picks a kind from the two surfaces' formats in a fixed order: monochrome device
 * bitmaps first, then paletted sources through a per-index table, then same-format colour sources
 * left unchanged, colour into paletted through a bucket cache filled on use, and otherwise
 * repacking through RGB. operator() then applies that kind to each pixel.
 */
#include "platform/gdi/Convert.h"

#include "platform/gdi/Colour.h"

namespace platform::gdi {

SourceMap::SourceMap(const DcState& dstState, const Surface& dst, const DcState& srcState,
                     const Surface& src)
    : src_(&src), dst_(&dst), srcMask_(src.valueMask()) {
    if (src.monoDdb()) {
        if (dst.monoDdb()) {
            kind_ = Kind::Identity;
            return;
        }
        // A monochrome device bitmap takes the destination's text and background colours.
        kind_ = Kind::Table;
        // Source index 0 takes the text colour and index 1 takes the background colour.
        table_ = {exactValue(dst, resolveColour(dstState, dstState.textColour)),
                  exactValue(dst, resolveColour(dstState, dstState.bkColour))};
        return;
    }
    if (dst.monoDdb()) {
        // Exactly the source pixels equal to the source's background colour become 1.
        kind_ = Kind::ToMono;
        const Rgb bk = resolveColour(srcState, srcState.bkColour);
        monoKey_ = src.paletted() ? nearestIndex(src, bk) : src.packRgb(bk) & srcMask_;
        // On 32-bit sources only the low 24 bits of each value take part in the comparison.
        if (src.bpp() == 32) {
            srcMask_ = 0xFFFFFF;
        }
        return;
    }
    if (src.paletted()) {
        // The same depth and the same table mean the indices already name the same colours.
        if (dst.paletted() && dst.bpp() == src.bpp() && dst.sameTable(src)) {
            kind_ = Kind::Identity;
            return;
        }
        kind_ = Kind::Table;
        table_.resize(src.table().size());
        for (std::uint32_t i = 0; i < table_.size(); ++i) {
            // Each index is resolved once, so a 256-entry table costs 256 lookups however large
            // the blit is.
            table_[i] = exactValue(dst, src.colour(i));
        }
        return;
    }
    if (src.bpp() == dst.bpp() && src.is565() == dst.is565()) {
        kind_ = Kind::Identity;
        return;
    }
    if (dst.paletted()) {
        kind_ = Kind::Bucketed;
        // One slot for each 5-5-5 bucket; -1 means not yet computed.
        buckets_.assign(32768, -1);
        return;
    }
    kind_ = Kind::Rgb;
}

std::uint32_t SourceMap::bucketed(std::uint32_t v) const {
    const Rgb c = src_->colour(v);
    // Takes the top five bits of each channel. Red 255, green 0, blue 8 give (31 << 10) | (0 << 5)
    // | 1 = 31745.
    const unsigned key = ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3);
    std::int32_t& slot = buckets_[key];
    // blitValue reduces channels to the same 5-bit buckets, so every colour that shares a slot
    // gets the same answer, and one search per slot is enough.
    if (slot < 0) {
        slot = static_cast<std::int32_t>(blitValue(*dst_, c));
    }
    return static_cast<std::uint32_t>(slot);
}

std::uint32_t SourceMap::fromRgb(std::uint32_t v) const {
    return dst_->packRgb(src_->colour(v));
}

} // namespace platform::gdi
