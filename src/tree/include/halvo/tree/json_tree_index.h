// TJsonTreeIndex: the rows of a JSON tree view as places in the value model itself. Row i (in
// depth-first order, every value one row) is a pointer to its value record, which for a member
// is also its pair (halvo/json/json_rows.h), and the position of its parent: 12 bytes a row, made
// in one pass over the model with no text. Everything else a view asks is read from the records: a
// row's kind, child count and text; its place among its siblings from where its record lies in
// its parent's array of records; its level by counting parents. Where subtrees end is derived
// on first use (another 4 bytes a row), which a tree that is only loaded and shown fully
// expanded never pays for; size estimates are kept (4 bytes a row) only when shown.
//
// A row's id is its depth-first position plus 1, id 0 being the invisible root. The index keeps
// the model it points into alive through the shared pointer it is given.
//
// Error contract: build stops at a value of no known kind and returns false, keeping the rows
// made up to and with it (that one has no text); it throws std::bad_alloc when memory runs out
// (or std::length_error past 2^32 - 2 rows). Queries take valid ids and positions.
#pragma once

#include "halvo/json/json_node_text.h"
#include "halvo/json/json_value.h"
#include "halvo/memory/large_memory.h"
#include "halvo/tree/tree_source.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace halvo::tree {

using halvo::json::TJsonNodeLabel;
using halvo::json::TJsonTreeSuffixes;

class TJsonTreeIndex final : public TTreeSource {
public:
    TJsonTreeIndex() = default;

    // Makes the rows of root, replacing any there were; false when it stopped (see above).
    bool build(std::shared_ptr<const TJSONValue> root, const TJsonTreeSuffixes& suffixes);

    const std::shared_ptr<const TJSONValue>& root() const { return FRoot; }
    const TJsonTreeSuffixes& suffixes() const { return FSuffixes; }

    std::size_t Count() const override { return FRecords.size(); }
    std::uint32_t parentOf(std::uint32_t id) const override { return FParents[id - 1]; }
    std::uint32_t rowOf(std::uint32_t id) const override;
    std::uint32_t levelOf(std::uint32_t id) const override;
    std::uint32_t childCountOf(std::uint32_t id) const override;
    std::uint32_t childOf(std::uint32_t id, std::uint32_t row) const override;
    void appendTextOf(std::uint32_t id, std::u16string& out, std::size_t maxUnits) const override;
    std::uint32_t idAtDepthFirst(std::size_t index) const override {
        return static_cast<std::uint32_t>(index + 1);
    }
    std::size_t depthFirstIndexOf(std::uint32_t id) const override { return std::size_t{id} - 1; }
    std::size_t depthFirstEnd(std::size_t index) const override;
    bool textSourceOf(std::uint32_t id, const void*& source, unsigned& tag) const override;
    std::size_t memoryBytes() const override;

private:
    template <class T> using Large = std::vector<T, halvo::LargeAllocator<T>>;
    class Builder;

    // Rows are appended in one pass without knowing their number first (counting them would
    // read the whole model once more) and without copying what is there when more room is
    // needed: chunks of a fixed size, found by the high bits of a position. Only the first
    // grows, by doubling up to that size, so that a small tree keeps little.
    template <class T> class Chunked {
    public:
        static constexpr unsigned kShift = 14;
        static constexpr std::size_t kChunk = std::size_t{1} << kShift;

        Chunked() = default;
        Chunked(const Chunked&) = delete;
        Chunked& operator=(const Chunked&) = delete;
        ~Chunked() { clear(); }

        std::size_t size() const { return FSize; }
        bool empty() const { return FSize == 0; }
        const T& operator[](std::size_t i) const { return FChunks[i >> kShift][i & (kChunk - 1)]; }
        T& operator[](std::size_t i) { return FChunks[i >> kShift][i & (kChunk - 1)]; }
        void append(const T& value) {
            if (FFree == 0)
                grow();
            *FNext++ = value;
            --FFree;
            ++FSize;
        }
        void clear() noexcept;
        std::size_t memoryBytes() const {
            const std::size_t chunks = FChunks.empty() ? 0 : FChunks.size() - 1;
            return (FFirstCapacity + chunks * kChunk) * sizeof(T) + FChunks.capacity() * sizeof(T*);
        }

    private:
        void grow();

        std::vector<T*> FChunks;
        std::size_t FFirstCapacity = 0;
        T* FNext = nullptr;
        std::size_t FFree = 0;
        std::size_t FSize = 0;
    };

    const TJSONValue& value(std::uint32_t id) const { return *FRecords[id - 1]; }
    TJsonNodeLabel labelOf(std::uint32_t id) const;

    std::shared_ptr<const TJSONValue> FRoot;
    TJsonTreeSuffixes FSuffixes;
    Chunked<const TJSONValue*> FRecords; // by position
    Chunked<std::uint32_t> FParents;     // parent ids, by position
    Chunked<std::int32_t> FEstimates;    // by position, only when shown
    mutable Large<std::uint32_t> FEnds;  // by position, once asked for
};

} // namespace halvo::tree
