// The reply reader: a read-only, lkJSON-style view of a parsed JSON text, used to read the rates
// service's reply. TlkJSON::ParseText parses with the JSON value model and returns the root as a
// TlkJSONbase of the class that matches its kind: TlkJSONobject, TlkJSONlist, TlkJSONstring,
// TlkJSONnumber, TlkJSONboolean or TlkJSONnull. TlkJSON::wrap gives the same view over a value
// tree that the caller has parsed already.
//
// Ownership: the root returned by ParseText owns the parsed tree; the root returned by wrap only
// refers to it, and the caller keeps the tree alive and unchanged until the root is gone. Every
// other TlkJSONbase* handed out (OldGetField, GetChild) belongs to the root and stays valid until
// the root is destroyed; the same child always gives the same pointer. Child views are made on
// first access, side by side in one block per container, so that reading a list of a few hundred
// thousand entries costs no allocation per entry.
//
// Error contract: ParseText never throws; a text that does not parse, or does not fit in memory,
// gives nullptr. Reading a member or converting a value of the wrong JSON kind throws
// EInvalidCast ("Invalid class typecast"); an absent member or position is not an error (0,
// empty text or nullptr). OldGetField and GetChild may throw std::bad_alloc.
#pragma once

#include "halvo/json/json_value.h"
#include "halvo/rates/invalid_cast.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <string_view>

namespace halvo::rates {

class TlkJSONtree;       // what a root shares with its views: the tree, the blocks of child views
struct TlkJSONviewBlock; // the views of one container's children

class TlkJSONbase {
public:
    TlkJSONbase(const TlkJSONbase&) = delete;
    TlkJSONbase& operator=(const TlkJSONbase&) = delete;
    virtual ~TlkJSONbase();

    halvo::json::TJSONKind kind() const noexcept { return FValue->kind(); }
    // Whether a value of this kind is viewed as this class (each kind has exactly one class).
    static constexpr bool holdsKind(halvo::json::TJSONKind) noexcept { return true; }

protected:
    TlkJSONbase(const TJSONValue& value, TlkJSONtree& tree) : FValue(&value), FTree(&tree) {}

    const TJSONValue* FValue;
    TlkJSONtree* FTree;

    friend class TlkJSONtree;
};

} // namespace halvo::rates

class TlkJSONobject : public halvo::rates::TlkJSONbase {
public:
    static constexpr bool holdsKind(halvo::json::TJSONKind kind) noexcept {
        return kind == halvo::json::TJSONKind::Object;
    }
    int Count() const noexcept;
    // The integer part of number member name, toward zero (3.9 -> 3, -0.5 -> 0, 1e2 -> 100),
    // clamped to the int32 range; 0 when there is no such member; EInvalidCast for another kind.
    std::int32_t getInt(const QString& name) const;
    // The text of string member name; empty when there is no such member; EInvalidCast for any
    // other kind, a number included.
    QString getString(const QString& name) const;
    // The same text without a copy: it stays valid as long as the root does.
    QStringView getStringView(const QString& name) const;
    // The value of the first member called name, or nullptr.
    halvo::rates::TlkJSONbase* OldGetField(const QString& name) const;

protected:
    using halvo::rates::TlkJSONbase::TlkJSONbase;

private:
    const TJSONValue* memberValue(const QString& name) const;

    // Views by member position, once asked for.
    mutable halvo::rates::TlkJSONviewBlock* FMembers = nullptr;

    friend class halvo::rates::TlkJSONtree;
};

class TlkJSONlist : public halvo::rates::TlkJSONbase {
public:
    static constexpr bool holdsKind(halvo::json::TJSONKind kind) noexcept {
        return kind == halvo::json::TJSONKind::Array;
    }
    int Count() const noexcept;
    // Element index, counted from 0, or nullptr when index lies outside the list.
    halvo::rates::TlkJSONbase* GetChild(int index) const;

protected:
    using halvo::rates::TlkJSONbase::TlkJSONbase;

private:
    // Views by position, once asked for.
    mutable halvo::rates::TlkJSONviewBlock* FElements = nullptr;

    friend class halvo::rates::TlkJSONtree;
};

namespace halvo::rates {

class TlkJSONstring : public TlkJSONbase {
public:
    static constexpr bool holdsKind(halvo::json::TJSONKind kind) noexcept {
        return kind == halvo::json::TJSONKind::String;
    }
    QString value() const; // decoded text

protected:
    using TlkJSONbase::TlkJSONbase;
    friend class TlkJSONtree;
};

class TlkJSONnumber : public TlkJSONbase {
public:
    static constexpr bool holdsKind(halvo::json::TJSONKind kind) noexcept {
        return kind == halvo::json::TJSONKind::Number;
    }
    QString value() const; // the number's literal text, as written
    std::int32_t integerPart() const noexcept;

protected:
    using TlkJSONbase::TlkJSONbase;
    friend class TlkJSONtree;
};

class TlkJSONboolean : public TlkJSONbase {
public:
    static constexpr bool holdsKind(halvo::json::TJSONKind kind) noexcept {
        return kind == halvo::json::TJSONKind::True || kind == halvo::json::TJSONKind::False;
    }
    bool value() const noexcept { return kind() == halvo::json::TJSONKind::True; }

protected:
    using TlkJSONbase::TlkJSONbase;
    friend class TlkJSONtree;
};

class TlkJSONnull : public TlkJSONbase {
public:
    static constexpr bool holdsKind(halvo::json::TJSONKind kind) noexcept {
        return kind == halvo::json::TJSONKind::Null;
    }

protected:
    using TlkJSONbase::TlkJSONbase;
    friend class TlkJSONtree;
};

} // namespace halvo::rates

class TlkJSON {
public:
    // Parses JSON text (whitespace allowed between tokens and around the value). nullptr when
    // the text is not exactly one JSON value.
    static std::unique_ptr<halvo::rates::TlkJSONbase> ParseText(const QString& text) noexcept;
    // The same for text as UTF-8 bytes (as a reply arrives), read where they lie; nullptr too
    // when its model would need more than memoryBudget bytes (see estimateModelCost).
    static std::unique_ptr<halvo::rates::TlkJSONbase>
    parseUtf8(std::string_view text, std::uint64_t memoryBudget = UINT64_MAX) noexcept;
    // A view of root, a value tree the caller has parsed already (with whatever options): it is
    // neither parsed again, copied nor owned, so root must outlive the returned view unchanged.
    // Throws only std::bad_alloc.
    static std::unique_ptr<halvo::rates::TlkJSONbase> wrap(const TJSONValue& root);
};

namespace halvo::rates {

// The class-tested conversion: nullptr stays nullptr, a value of class T passes, any other value
// throws EInvalidCast. Every view is made as the class of its value's kind, so the kind decides,
// without a search of the class hierarchy per entry of a long list.
template <class T> T* lkjsonCast(TlkJSONbase* value) {
    if (!value)
        return nullptr;
    if (T::holdsKind(value->kind()))
        return static_cast<T*>(value);
    throw EInvalidCast();
}

template <class T> const T* lkjsonCast(const TlkJSONbase* value) {
    if (!value)
        return nullptr;
    if (T::holdsKind(value->kind()))
        return static_cast<const T*>(value);
    throw EInvalidCast();
}

} // namespace halvo::rates
