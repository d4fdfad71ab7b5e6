// The document and the tree view over arbitrary text: the bytes are read as UTF-8, the
// whitespace outside strings is stripped, the text is assigned to a fresh document (and the
// bytes themselves to another, which must agree with it), and one
// tree view (made once, offscreen) is bound to it and loaded the way the Call WebAPI command
// does it, then once more with the size estimates shown.
#include "halvo/jsonview/jsondoc.h"
#include "halvo/jsonview/jsontreeview.h"
#include "halvo/text/qt_units.h"

#include "offscreen_app.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

TJSONTreeView& treeView() {
    halvo::fuzz::ensureOffscreenApp();
    static TJSONTreeView* view = new TJSONTreeView();
    return *view;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Fonts and styles load on the first load of a view; do it before inputs are measured so
    // that what Qt keeps for the process is not taken for a leak of the first input.
    TJSONDocument warmUp;
    warmUp.setJsonText(QStringLiteral("{\"a\":[1,{\"b\":null}]}"));
    treeView().setJSONDocument(&warmUp);
    treeView().setJSONDocument(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QString text = halvo::text::qStringFromUtf8(bytes);
    const QString stripped = TJSONDocument::StripNonJson(text);
    // Stripping only removes: it never adds a character.
    if (stripped.size() > text.size())
        __builtin_trap();

    TJSONDocument document;
    document.setJsonText(text);
    if (document.IsActive() && document.EstimatedByteSize() < 0)
        __builtin_trap();
    // The same text given as its bytes parses to the same value and reads back as the text.
    TJSONDocument fromBytes;
    fromBytes.setJsonUtf8(std::make_shared<const std::string>(bytes));
    if (fromBytes.IsActive() != document.IsActive() || fromBytes.JsonText() != text ||
        (document.IsActive() &&
         fromBytes.RootValue()->ToString() != document.RootValue()->ToString()))
        __builtin_trap();

    TJSONTreeView& view = treeView();
    const halvo::fuzz::PostedEventsDelivered delivered;
    view.setVisibleByteSizes(false);
    view.setJSONDocument(&document);
    view.Items().BeginUpdate();
    view.LoadJson();
    view.Items().EndUpdate();
    // An active document gives exactly one top-level node; an inactive one none.
    if (view.Items().topCount() != (document.IsActive() ? 1 : 0))
        __builtin_trap();
    view.setVisibleByteSizes(true);
    view.setJSONDocument(nullptr);
    return 0;
}
