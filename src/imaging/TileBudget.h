#pragma once
// The byte budget shared by the resident tiles of every union bitmap in the process. Tiles are
// kept in order of use; when a tile is about to become resident and the budget would be passed,
// the least recently used tiles are handed back to their owners to be swapped out. An owner may
// refuse (its tile is busy or pinned, or its write failed); the budget then moves on to the next.
//
// The limit comes from FABRISK_TILE_BUDGET (bytes, with an optional K, M or G suffix) and
// defaults to a quarter of physical memory.

#include <cstddef>
#include <optional>
#include <string_view>

class TileBudget {
public:
    class Owner;

    // One per tile. Nodes never move while linked.
    struct Node {
        Node* prev = nullptr;
        Node* next = nullptr;
        Owner* owner = nullptr;
        int level = 0;
        int index = 0;
        std::size_t bytes = 0;
        bool linked = false;
    };

    class Owner {
    public:
        // Swap the node's tile out; false leaves it resident (and linked).
        virtual bool EvictForBudget(Node& node) = 0;

    protected:
        ~Owner() = default;
    };

    static std::size_t Limit();
    // Tests and hosts may change the limit at any time; it applies from the next admission.
    static void SetLimit(std::size_t bytes);
    static std::size_t Used();

    // Evicts least recently used tiles until `incoming` more bytes fit, or no tile can go.
    static void MakeRoom(std::size_t incoming);
    // The node's tile became resident with `bytes` bytes: it is now the most recently used.
    static void Admit(Node& node, std::size_t bytes);
    static void Touch(Node& node);
    static void Release(Node& node);

    // A budget written as FABRISK_TILE_BUDGET takes it; nothing when the text is not a size.
    static std::optional<std::size_t> ParseSize(std::string_view text);
};
