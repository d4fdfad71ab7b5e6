// TJSONDocument: a non-visual component that holds one JSON text and the value parsed from it.
// Assigning a different text parses it at once (as UTF-8, skipping the whitespace outside
// strings) and the parsed value becomes the root, owned by the document. The text may also be
// assigned as UTF-8 bytes, shared with the caller (a reply as received): its QString is then
// made only when JsonText() is first asked for.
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
#include <string>
#include <string_view>

class TJSONDocument : public QObject {
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(QObject* sender)>;

    explicit TJSONDocument(QObject* AOwner = nullptr);
    ~TJSONDocument() override;

    // The text last assigned, exactly as assigned (UTF-8 bytes as the UTF-16 they decode to).
    QString JsonText() const;
    void setJsonText(const QString& s);
    // setJsonText with the text as UTF-8 bytes (each ill-formed subsequence read as U+FFFD),
    // kept shared rather than copied.
    void setJsonUtf8(std::shared_ptr<const std::string> utf8);

    // The parsed or assigned value, or nullptr. The document owns it.
    TJSONValue* RootValue() const { return FRootValue.get(); }
    // The same value, shared: for a view that shows it after the document has moved on (the
    // document drops its share when its text changes; the value lives while any share does).
    std::shared_ptr<const TJSONValue> sharedRootValue() const { return FRootValue; }
    // Takes ownership of v (which must be a root, not part of any other tree).
    void setRootValue(TJSONValue* v);

    const TNotifyEvent& OnChange() const { return FOnChange; }
    void setOnChange(TNotifyEvent handler) { FOnChange = std::move(handler); }

    // Parses the current text again; the result is IsActive() afterwards.
    bool ProcessJsonText();

    // The value that assigning s would parse (strict JSON once the whitespace outside strings,
    // StripNonJson's, is skipped), or nullptr. strippedNothing, when given, tells whether s had
    // no such whitespace, i.e. s itself is exactly one JSON value with no whitespace between
    // tokens. A lone surrogate of s reads as U+FFFD.
    static std::unique_ptr<TJSONValue> parseDocumentText(const QString& s,
                                                         bool* strippedNothing = nullptr);
    static std::unique_ptr<TJSONValue> parseDocumentUtf8(std::string_view utf8,
                                                         bool* strippedNothing = nullptr);
    // setJsonUtf8(utf8) for a caller that already holds parsed == parseDocumentUtf8(*utf8): the
    // same state and events, without parsing again. Gives parsed back when the document does not
    // take it (the text equals the current one, or is empty), so that borrowed views stay valid.
    std::unique_ptr<TJSONValue> assignUtf8(std::shared_ptr<const std::string> utf8,
                                           std::unique_ptr<TJSONValue> parsed);
    bool IsActive() const { return FRootValue != nullptr; }
    // The root value's estimate when active, else 0.
    std::int32_t EstimatedByteSize() const;

    // True for numbers, strings, true, false and null.
    static bool IsSimpleJsonValue(const TJSONValue* v);
    // s without its first and last characters; empty for two characters or fewer.
    static QString UnQuote(const QString& s);
    // s without the whitespace that stands outside JSON strings.
    static QString StripNonJson(const QString& s);

Q_SIGNALS:
    // Emitted together with every OnChange call.
    void changed();

protected:
    virtual void DoChange();

private:
    void FreeRootValue();
    // Whether the text utf8 stands for equals the current text.
    bool isCurrentText(std::string_view utf8) const;

    std::shared_ptr<TJSONValue> FRootValue;
    // The text: FJsonText when assigned as a QString; FJsonUtf8 when assigned as bytes, and
    // FJsonText made from them once asked for.
    mutable QString FJsonText;
    mutable bool FTextMade = true;
    std::shared_ptr<const std::string> FJsonUtf8;
    TNotifyEvent FOnChange;
};
