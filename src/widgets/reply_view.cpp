#include "halvo/widgets/reply_view.h"

#include "halvo/widgets/result_memo.h"

#include <QVBoxLayout>

namespace halvo::widgets {

struct TReplyView::Impl {
    TResultMemo* memo = nullptr;
};

TReplyView::TReplyView(QWidget* parent) : QWidget(parent), FImpl(std::make_unique<Impl>()) {
    auto* layout = new QVBoxLayout(this);
    FImpl->memo = new TResultMemo(this);
    layout->addWidget(FImpl->memo);
}

TReplyView::~TReplyView() = default;

void TReplyView::setReply(std::shared_ptr<const std::string> text,
                          std::shared_ptr<const std::string>, const QString&) {
    FImpl->memo->Clear();
    FImpl->memo->addUtf8(std::move(text));
}

void TReplyView::clearReply(const QString& placeholder) {
    FImpl->memo->Clear();
    FImpl->memo->add(placeholder);
}

bool TReplyView::wrapsLines() const {
    return true;
}

void TReplyView::setWrapsLines(bool) {}

bool TReplyView::saveTo(const QString&, QString*) const {
    return false;
}

void TReplyView::saveWithDialog() {}

void TReplyView::openFind() {}

TResultMemo* TReplyView::textBox() const {
    return FImpl->memo;
}

} // namespace halvo::widgets
