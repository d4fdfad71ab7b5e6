// TJSONDocument: a non-visual component that holds one JSON text and the value parsed from it.
// Assigning a different text parses it at once (after removing the whitespace outside strings
// and encoding as UTF-8) and the parsed value becomes the root, owned by the document.
//
// Error contract: nothing here throws for bad JSON; a text that does not parse leaves the
// document inactive (RootValue() == nullptr). Only exhausted memory can escape as an exception.
#pragma once

#include "halvo/json/json_value.h"
#include "halvo/jsonview/jsonview_errors.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TJSONDocument : public QObject {
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(QObject* sender)>;

    explicit TJSONDocument(QObject* AOwner = nullptr);
    ~TJSONDocument() override;

    // The text last assigned, exactly as assigned.
    QString JsonText() const { return FJsonText; }
    void setJsonText(const QString& s);

    // The parsed or assigned value, or nullptr. The document owns it.
    TJSONValue* RootValue() const { return FRootValue.get(); }
    // The same value, shared: for a view that shows it after the document has moved on (the
    // document drops its share when its text changes; the value lives while any share does).
    std::shared_ptr<const TJSONValue> sharedRootValue() const { return FRootValue; }
    // Takes ownership of V (which must be a root, not part of any other tree).
    void setRootValue(TJSONValue* v);

    const TNotifyEvent& OnChange() const { return FOnChange; }
    void setOnChange(TNotifyEvent handler) { FOnChange = std::move(handler); }

    // Parses the current text again; the result is IsActive() afterwards.
    bool ProcessJsonText();

    // The value that assigning S would parse (whitespace outside strings removed, UTF-8, strict
    // parse), or nullptr. StrippedNothing, when given, tells whether S had no whitespace to
    // remove, i.e. S itself is exactly one JSON value with no whitespace between tokens.
    static std::unique_ptr<TJSONValue> parseDocumentText(const QString& s,
                                                         bool* strippedNothing = nullptr);
    // setJsonText(S) for a caller that already holds Parsed == parseDocumentText(S): the same
    // state and events, without parsing again. Gives Parsed back when the document does not
    // take it (S equals the current text, or S is empty), so that borrowed views stay valid.
    std::unique_ptr<TJSONValue> assignParsed(const QString& s, std::unique_ptr<TJSONValue> parsed);
    bool IsActive() const { return FRootValue != nullptr; }
    // The root value's estimate when active, else 0.
    std::int32_t EstimatedByteSize() const;

    // True for numbers, strings, true, false and null.
    static bool IsSimpleJsonValue(const TJSONValue* v);
    // S without its first and last characters; empty for two characters or fewer.
    static QString UnQuote(const QString& s);
    // S without the whitespace that stands outside JSON strings.
    static QString StripNonJson(const QString& s);

Q_SIGNALS:
    // Emitted together with every OnChange call.
    void changed();

protected:
    virtual void DoChange();

private:
    void FreeRootValue();

    std::shared_ptr<TJSONValue> FRootValue;
    QString FJsonText;
    TNotifyEvent FOnChange;
};
