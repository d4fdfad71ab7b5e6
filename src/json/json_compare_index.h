// The comparison's indexes: the names or keys of an earlier container, for the children that
// meet it out of order, and the set that tells whether a later array's keys are unique. Both are
// open-addressed tables of entry numbers, built once per container that needs them.
//
// Error contract: building throws std::bad_alloc when memory runs out; lookups never throw.
#pragma once

#include "json_access.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::json::detail::compare {

inline constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

inline std::uint64_t hashOf(TJSONKind kind, std::u16string_view units) noexcept {
    std::uint64_t h = 0xcbf29ce484222325ull ^ static_cast<std::uint64_t>(kind);
    for (const char16_t u : units)
        h = (h ^ u) * 0x100000001b3ull;
    // Keys differ mostly in their last units; the mix spreads them over the table's low bits.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

// Names or keys of an earlier container, in its order, found by hash. Entries of one name or key
// are chained in that order, and each chain's head keeps the first one not yet taken, so that the
// n-th taker of a name gets its n-th earlier member.
class EarlierIndex {
public:
    struct Entry {
        std::uint32_t charsAt;
        std::uint32_t charsLength;
        TJSONKind kind; // Null: an element without the key (not in the table)
        bool used;
        std::uint32_t ordinal; // among the earlier container's children
        const std::uint8_t* value;
        std::uint32_t head; // the first entry of this name or key
        std::uint32_t nextSame;
        std::uint32_t lastSame; // heads only
        std::uint32_t cursor;   // heads only
    };

    void clear() {
        FEntries.clear();
        FChars.clear();
        FSlots.clear();
        FKeyless.clear();
        FKeylessNext = 0;
        FOrderNext = 0;
        FFirstOrdinal = 0;
    }
    // The ordinal of the first entry added: the children before it were met without the index.
    void setFirstOrdinal(std::uint32_t ordinal) { FFirstOrdinal = ordinal; }
    std::u16string& chars() { return FChars; }
    std::u16string_view charsOf(const Entry& e) const {
        return std::u16string_view(FChars).substr(e.charsAt, e.charsLength);
    }
    std::vector<Entry>& entries() { return FEntries; }

    void add(TJSONKind kind, std::size_t charsAt, const std::uint8_t* value) {
        const auto i = static_cast<std::uint32_t>(FEntries.size());
        FEntries.push_back({static_cast<std::uint32_t>(charsAt),
                            static_cast<std::uint32_t>(FChars.size() - charsAt), kind, false,
                            FFirstOrdinal + i, value, i, kNone, i, i});
        if (kind == TJSONKind::Null)
            FKeyless.push_back(i);
    }

    void buildTable() {
        std::size_t size = 8;
        while (size < 2 * FEntries.size())
            size *= 2;
        FSlots.assign(size, kNone);
        for (std::uint32_t i = 0; i < FEntries.size(); ++i) {
            Entry& e = FEntries[i];
            if (e.kind == TJSONKind::Null)
                continue;
            std::uint32_t& slot = slotOf(e.kind, charsOf(e));
            if (slot == kNone) {
                slot = i;
            } else {
                Entry& head = FEntries[slot];
                FEntries[head.lastSame].nextSame = i;
                head.lastSame = i;
                e.head = slot;
            }
        }
    }

    // The first earlier entry of this name or key not yet taken, now taken; or null. Where the
    // orders agree it is the entry after the one taken last, found without the table (an earlier
    // entry that nothing took does not stand in the way).
    Entry* take(TJSONKind kind, std::u16string_view chars) {
        if (FSlots.empty())
            return nullptr;
        while (FOrderNext < FEntries.size() &&
               (FEntries[FOrderNext].used || FEntries[FOrderNext].kind == TJSONKind::Null))
            ++FOrderNext;
        if (FOrderNext < FEntries.size()) {
            Entry& e = FEntries[FOrderNext];
            if (e.kind == kind && FEntries[e.head].cursor == FOrderNext && charsOf(e) == chars)
                return takeFrom(FEntries[e.head]);
        }
        const std::uint32_t head = slotOf(kind, chars);
        return head == kNone ? nullptr : takeFrom(FEntries[head]);
    }
    Entry* takeFrom(Entry& head) {
        if (head.cursor == kNone)
            return nullptr;
        Entry& e = FEntries[head.cursor];
        FOrderNext = head.cursor + std::size_t{1};
        head.cursor = e.nextSame;
        e.used = true;
        return &e;
    }
    Entry* takeKeyless() {
        if (FKeylessNext == FKeyless.size())
            return nullptr;
        Entry& e = FEntries[FKeyless[FKeylessNext++]];
        e.used = true;
        return &e;
    }

private:
    // The slot that holds the head of this name or key, or the empty one where it would go.
    std::uint32_t& slotOf(TJSONKind kind, std::u16string_view chars) {
        const std::size_t mask = FSlots.size() - 1;
        for (std::size_t i = hashOf(kind, chars) & mask;; i = (i + 1) & mask) {
            std::uint32_t& slot = FSlots[i];
            if (slot == kNone)
                return slot;
            const Entry& e = FEntries[slot];
            if (e.kind == kind && charsOf(e) == chars)
                return slot;
        }
    }

    std::vector<Entry> FEntries;
    std::u16string FChars;
    std::vector<std::uint32_t> FSlots;
    std::vector<std::uint32_t> FKeyless;
    std::size_t FKeylessNext = 0;
    std::size_t FOrderNext = 0;
    std::uint32_t FFirstOrdinal = 0;
};

// Whether the later keys of an array are unique: a set of the views, by hash, kept for reuse.
class KeySet {
public:
    void reset(std::size_t n) {
        std::size_t size = 8;
        while (size < 2 * n)
            size *= 2;
        FSlots.assign(size, nullptr);
    }
    // False when the key was there already.
    bool insert(const ValueRep& key) {
        const std::u16string_view chars = ValueAccess::text(key);
        const std::size_t mask = FSlots.size() - 1;
        for (std::size_t i = hashOf(key.kind, chars) & mask;; i = (i + 1) & mask) {
            const ValueRep*& slot = FSlots[i];
            if (!slot) {
                slot = &key;
                return true;
            }
            if (slot->kind == key.kind && ValueAccess::text(*slot) == chars)
                return false;
        }
    }

private:
    std::vector<const ValueRep*> FSlots;
};

} // namespace halvo::json::detail::compare
