// TForm1's service call and reply check.
#include "main_form.h"

#include "text_utils.h"

#include "jsonview/jsondoc.h"
#include "jsonview/jsontreeview.h"
#include "rates/rates_table.h"

#include <QLabel>

#include <memory>

namespace halvo::app {
namespace {

void showLabel(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
    label->show();
}

} // namespace

TForm1::WebApiReply TForm1::CallWebApi(const QString& url) {
    const halvo::net::WebApiResult result =
        halvo::net::callWebApi(TrimControls(url).toStdString(), m_callOptions);

    // The status line is shown byte for byte as the server sent it.
    showLabel(Lbl_HttpStatus, QString::fromLatin1(result.statusLine.data(),
                                                  static_cast<qsizetype>(result.statusLine.size())));
    showLabel(Lbl_IndyVersion, QString::fromStdString(halvo::net::versionText()));

    WebApiReply reply;
    reply.Body = QString::fromStdU16String(result.body);
    reply.Status = result.status;
    return reply;
}

bool TForm1::IsValidJson(const QString& reply) const {
    const QString text = TrimControls(reply);
    if (text.isEmpty())
        return false;
    if (text.size() == 4 && text.toLower() == QLatin1String("null"))
        return false;
    try {
        // A throw-away document and view: the reply counts as JSON exactly when the tree can
        // show it. Our tree keeps its nodes without a window, so no hidden parent is needed.
        // The document goes first, so the view sees it leave.
        auto view = std::make_unique<TJSONTreeView>();
        auto document = std::make_unique<TJSONDocument>();
        document->setJsonText(text);
        view->setJSONDocument(document.get());
        view->Items().BeginUpdate();
        try {
            view->LoadJson();
        } catch (...) {
            view->Items().EndUpdate();
            throw;
        }
        view->Items().EndUpdate();
        const bool shown = view->Items().Count() > 0;
        document.reset();
        return shown;
    } catch (...) {
        return false;
    }
}

void TForm1::FillRatesTable(const TlkJSONobject& reply) {
    ::FillRatesTable(reply, *Grd_Results, *Lbl_TotalRows);
}

} // namespace halvo::app
