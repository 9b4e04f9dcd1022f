#pragma once
// How source pixel values become destination pixel values in a blit between two surfaces.

#include "platform/gdi/Objects.h"

#include <vector>

namespace platform::gdi {

class SourceMap {
public:
    SourceMap(const DcState& dstState, const Surface& dst, const DcState& srcState,
              const Surface& src);

    bool identity() const { return kind_ == Kind::Identity; }
    // Paletted sources map through a table of one value per index.
    const std::vector<std::uint32_t>& table() const { return table_; }
    bool tabled() const { return kind_ == Kind::Table; }

    std::uint32_t operator()(std::uint32_t v) const {
        switch (kind_) {
        case Kind::Identity:
            return v;
        case Kind::Table:
            return table_[v];
        case Kind::ToMono:
            return (v & srcMask_) == monoKey_ ? 1 : 0;
        case Kind::Bucketed:
            return bucketed(v);
        default:
            return fromRgb(v);
        }
    }

private:
    enum class Kind { Identity, Table, ToMono, Bucketed, Rgb };
    std::uint32_t bucketed(std::uint32_t v) const;
    std::uint32_t fromRgb(std::uint32_t v) const;

    Kind kind_ = Kind::Identity;
    const Surface* src_;
    const Surface* dst_;
    std::uint32_t srcMask_ = 0;
    std::uint32_t monoKey_ = 0;
    std::vector<std::uint32_t> table_;
    // Paletted destinations from colour sources: one entry per 5-bit bucket, filled on use.
    mutable std::vector<std::int32_t> buckets_;
};

} // namespace platform::gdi
