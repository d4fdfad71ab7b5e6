// The reply reader: a read-only, lkJSON-style view of a parsed JSON text, used to read the rates
// service's reply. TlkJSON::ParseText parses with the JSON value model and returns the root as a
// TlkJSONbase of the class that matches its kind: TlkJSONobject, TlkJSONlist, TlkJSONstring,
// TlkJSONnumber, TlkJSONboolean or TlkJSONnull.
//
// Ownership: the root returned by ParseText owns the parsed tree. Every other TlkJSONbase* handed
// out (OldGetField, GetChild) belongs to the root and stays valid until the root is destroyed;
// the view of a child is made on first access and kept, so the same child always gives the same
// pointer.
//
// Error contract: ParseText never throws; a text that does not parse gives nullptr. Reading a
// member or converting a value of the wrong JSON kind throws EInvalidCast ("Invalid class
// typecast"); an absent member or position is not an error (0, empty text or nullptr).
#pragma once

#include "jsonview/json_value.h"
#include "rates/invalid_cast.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TlkJSONbase {
public:
    TlkJSONbase(const TlkJSONbase&) = delete;
    TlkJSONbase& operator=(const TlkJSONbase&) = delete;
    virtual ~TlkJSONbase();

    TJSONKind Kind() const noexcept { return FValue->Kind(); }

protected:
    explicit TlkJSONbase(const TJSONValue& value) : FValue(&value) {}
    // Makes the view of a value of the parsed tree: the class that matches its kind.
    static std::unique_ptr<TlkJSONbase> wrap(const TJSONValue& value);

    const TJSONValue* FValue;

private:
    // Set on the root only: the parsed tree that every view below it points into.
    std::unique_ptr<TJSONValue> FTree;

    friend class TlkJSON;
};

class TlkJSONobject : public TlkJSONbase {
public:
    int Count() const noexcept;
    // The integer part of number member name, toward zero (3.9 -> 3, -0.5 -> 0, 1e2 -> 100),
    // clamped to the int32 range; 0 when there is no such member; EInvalidCast for another kind.
    std::int32_t getInt(const QString& name) const;
    // The text of string member name; empty when there is no such member; EInvalidCast for any
    // other kind, a number included.
    QString getString(const QString& name) const;
    // The value of the first member called name, or nullptr.
    TlkJSONbase* OldGetField(const QString& name) const;

private:
    explicit TlkJSONobject(const TJSONValue& value) : TlkJSONbase(value) {}
    const TJSONValue* memberValue(const QString& name) const;

    mutable std::vector<std::unique_ptr<TlkJSONbase>> FMembers; // views, by member position

    friend class TlkJSONbase;
};

class TlkJSONlist : public TlkJSONbase {
public:
    int Count() const noexcept;
    // Element index, counted from 0, or nullptr when index lies outside the list.
    TlkJSONbase* GetChild(int index) const;

private:
    explicit TlkJSONlist(const TJSONValue& value) : TlkJSONbase(value) {}

    mutable std::vector<std::unique_ptr<TlkJSONbase>> FElements; // views, by position

    friend class TlkJSONbase;
};

class TlkJSONstring : public TlkJSONbase {
public:
    QString Value() const; // decoded text

private:
    using TlkJSONbase::TlkJSONbase;
    friend class TlkJSONbase;
};

class TlkJSONnumber : public TlkJSONbase {
public:
    QString Value() const; // the number's literal text, as written
    std::int32_t IntegerPart() const noexcept;

private:
    using TlkJSONbase::TlkJSONbase;
    friend class TlkJSONbase;
};

class TlkJSONboolean : public TlkJSONbase {
public:
    bool Value() const noexcept { return Kind() == TJSONKind::True; }

private:
    using TlkJSONbase::TlkJSONbase;
    friend class TlkJSONbase;
};

class TlkJSONnull : public TlkJSONbase {
private:
    using TlkJSONbase::TlkJSONbase;
    friend class TlkJSONbase;
};

class TlkJSON {
public:
    // Parses JSON text (whitespace allowed between tokens and around the value). nullptr when
    // the text is not exactly one JSON value.
    static std::unique_ptr<TlkJSONbase> ParseText(const QString& text) noexcept;
};

// The class-tested conversion: nullptr stays nullptr, a value of class T passes, any other value
// throws EInvalidCast.
template <class T> T* lkjson_cast(TlkJSONbase* value) {
    if (!value)
        return nullptr;
    if (T* converted = dynamic_cast<T*>(value))
        return converted;
    throw EInvalidCast();
}

template <class T> const T* lkjson_cast(const TlkJSONbase* value) {
    if (!value)
        return nullptr;
    if (const T* converted = dynamic_cast<const T*>(value))
        return converted;
    throw EInvalidCast();
}
