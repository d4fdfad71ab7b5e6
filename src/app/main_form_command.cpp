// TForm1::Btn_CallApiClick: the Call WebAPI command.
#include "halvo/app/main_form.h"

#include "app_dialogs.h"
#include "command_texts.h"
#include "halvo/rates/reply_parse.h"
#include "halvo/widgets/result_memo.h"
#include "halvo/text/text_utils.h"
#include "halvo/app/wait_with_messages.h"

#include "halvo/jsonview/jsondoc.h"
#include "halvo/jsonview/jsontreeview.h"
#include "halvo/memory/large_memory.h"
#include "halvo/rates/lkjson.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace halvo::app {

using rates::TReplyParse;
using text::TrimControls;

// Counts the running commands; a close requested meanwhile is carried out once the outermost
// one has ended, whichever way it ended.
class TForm1::CommandScope {
public:
    explicit CommandScope(TForm1& form) : m_form(form) { ++m_form.m_commandDepth; }
    ~CommandScope() {
        // What a large reply took and the command let go of goes back to the system now,
        // instead of staying with the process until it ends.
        if (m_form.m_commandDepth == 1)
            halvo::ReturnFreedMemory();
        if (--m_form.m_commandDepth == 0 && m_form.m_closePending) {
            m_form.m_closePending = false;
            QTimer::singleShot(0, &m_form, [form = &m_form] { form->close(); });
        }
    }
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

private:
    TForm1& m_form;
};

namespace {

// The busy cursor over the window while a command works, taken back on every way out of it;
// nested commands stack their own.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Ends a node-list update also when the load throws, so the view repaints again.
class TreeUpdate {
public:
    explicit TreeUpdate(TJSONTreeView& view) : m_view(view) { m_view.Items().BeginUpdate(); }
    ~TreeUpdate() { m_view.Items().EndUpdate(); }
    TreeUpdate(const TreeUpdate&) = delete;
    TreeUpdate& operator=(const TreeUpdate&) = delete;

private:
    TJSONTreeView& m_view;
};

} // namespace

void TForm1::Btn_CallApiClick() {
    if (!Btn_CallApi->isEnabled() || !Btn_CallApi->isVisible())
        return;

    if (TrimControls(Edt_Token->text()).isEmpty()) {
        ShowMessageBox(this, texts::TokenMissing());
        Edt_Token->setFocus();
        return;
    }

    const CommandScope scope(*this);
    Edt_BaseURL->setText(GetApiUrl(Cmb_APIs->currentIndex()));
    const BusyCursor busy;
    WaitWithMessages(100);

    JSONTreeView1->hide();
    Lbl_TotalRows->hide();
    const QString errorHeading = texts::ErrorHeading();

    // The client trims the URL; nothing before it does.
    const WebApiReply reply = CallWebApi(Edt_BaseURL->text());
    if (reply.Status != 200) {
        Mem_Result->Clear();
        Mem_Result->Add(errorHeading);
        Mem_Result->Add(reply.Body);
        return;
    }

    // One parse of the reply serves the check, the reader and the document (see TReplyParse);
    // IsValidJson(reply.Body) is exactly replyParse.IsJson().
    TReplyParse replyParse(reply.Body);
    if (!replyParse.IsJson()) {
        Mem_Result->Clear();
        Mem_Result->Add(errorHeading);
        Mem_Result->Add(texts::FormatErrorPrefix() + reply.Body);
        return;
    }

    const std::unique_ptr<TlkJSONbase> parsed = replyParse.Reader();
    const TlkJSONobject* replyObject = lkjson_cast<TlkJSONobject>(parsed.get());
    if (!replyObject)
        return;

    Mem_Result->Clear();
    Mem_Result->Add(texts::SuccessMessage());
    Mem_Result->Add(texts::Separator());
    Mem_Result->Add(reply.Body);

    replyParse.AssignTo(*JSONDocument1);
    JSONTreeView1->show();
    JSONTreeView1->setJSONDocument(JSONDocument1);
    {
        const TreeUpdate update(*JSONTreeView1);
        JSONTreeView1->LoadJson();
    }

    FillRatesTable(*replyObject);
}

} // namespace halvo::app
