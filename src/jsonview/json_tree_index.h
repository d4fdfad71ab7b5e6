// TJsonTreeIndex: the rows of a JSON tree view as places in the value model itself. Row i (in
// depth-first order, every value one row) is a pointer to its value record, which for a member
// is also its pair (json_access.h), and the position of its parent: 12 bytes a row, made in one
// pass over the model with no text. Everything else a view asks is read from the records: a
// row's kind, child count and text; its place among its siblings from where its record lies in
// its parent's array of records; its level by counting parents. Where subtrees end is derived
// on first use (another 4 bytes a row), which a tree that is only loaded and shown fully
// expanded never pays for; size estimates are kept (4 bytes a row) only when shown.
//
// A row's id is its depth-first position plus 1, id 0 being the invisible root. The index keeps
// the model it points into alive through the shared pointer it is given.
//
// Error contract: build throws EUnknownJsonValueDescendant at a value of no known kind, keeping
// the rows made up to and with it (that one has no text), and std::bad_alloc when memory runs
// out (or std::length_error past 2^32 - 2 rows). Queries take valid ids and positions.
#pragma once

#include "halvo/json/json_large_alloc.h"
#include "halvo/json/json_value.h"
#include "json_node_text.h"
#include "tree_source.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace halvo::jsonview {

class TJsonTreeIndex final : public TTreeSource {
public:
    TJsonTreeIndex() = default;

    // Makes the rows of root, replacing any there were.
    void build(std::shared_ptr<const TJSONValue> root, const TJsonTreeSuffixes& suffixes);

    const std::shared_ptr<const TJSONValue>& root() const { return FRoot; }
    const TJsonTreeSuffixes& suffixes() const { return FSuffixes; }

    std::size_t Count() const override { return FRecords.size(); }
    std::uint32_t parentOf(std::uint32_t id) const override { return FParents[id - 1]; }
    std::uint32_t rowOf(std::uint32_t id) const override;
    std::uint32_t levelOf(std::uint32_t id) const override;
    std::uint32_t childCountOf(std::uint32_t id) const override;
    std::uint32_t childOf(std::uint32_t id, std::uint32_t row) const override;
    void appendTextOf(std::uint32_t id, std::u16string& out) const override;
    std::uint32_t idAtDepthFirst(std::size_t index) const override {
        return static_cast<std::uint32_t>(index + 1);
    }
    std::size_t depthFirstIndexOf(std::uint32_t id) const override { return std::size_t{id} - 1; }
    std::size_t depthFirstEnd(std::size_t index) const override;
    bool textSourceOf(std::uint32_t id, const void*& source, unsigned& tag) const override;
    std::size_t memoryBytes() const override;

private:
    template <class T> using Large = std::vector<T, halvo::json::detail::LargeAllocator<T>>;
    class Builder;

    const halvo::json::detail::ValueRep& rep(std::uint32_t id) const { return *FRecords[id - 1]; }
    TJsonNodeLabel labelOf(std::uint32_t id) const;

    std::shared_ptr<const TJSONValue> FRoot;
    TJsonTreeSuffixes FSuffixes;
    Large<const halvo::json::detail::ValueRep*> FRecords; // by position
    Large<std::uint32_t> FParents;                        // parent ids, by position
    Large<std::int32_t> FEstimates;                       // by position, only when shown
    mutable Large<std::uint32_t> FEnds;                   // by position, once asked for
};

} // namespace halvo::jsonview
