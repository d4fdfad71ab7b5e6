#include "halvo/app/main_form.h"

#include "announcer.h"
#include "app_dialogs.h"
#include "build_config.h"
#include "call_progress_strip.h"
#include "call_watch.h"
#include "command_texts.h"
#include "endpoint.h"
#include "form_layout.h"
#include "halvo/app/wait_with_messages.h"
#include "halvo/widgets/result_memo.h"

#include "halvo/app/rates_grid.h"
#include "halvo/find/tree_find.h"
#include "halvo/jsonview/jsondoc.h"
#include "halvo/jsonview/jsontreeview.h"
#include "halvo/widgets/adv_column_grid.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>

namespace halvo::app {

TForm1* Form1 = nullptr;

namespace {

const QColor kBandPrimary(255, 255, 255);
const QColor kBandSecondary(240, 240, 240); // 15790320

QLabel* makeLabel(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // never rich text: labels can show what a server sent
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// A top-level QWidget reads to assistive technology as a nameless filler: the form is a window
// named by its caption.
class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(QWidget* form) : QAccessibleWidget(form, QAccessible::Window) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return widget()->windowTitle();
        return QAccessibleWidget::text(t);
    }
    // Busy while a command runs, as a screen reader may ask before it says anything.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.busy = static_cast<const TForm1*>(widget())->commandRunning();
        return s;
    }
};

// A value label keeps its design text while hidden, text that no one is meant to see or hear.
class ValueLabelAccessible : public QAccessibleWidget {
public:
    explicit ValueLabelAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        if (widget()->isHidden())
            return QString();
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* formAccessibleFactory(const QString&, QObject* object) {
    if (auto* form = dynamic_cast<TForm1*>(object))
        return new FormAccessible(form);
    return nullptr;
}

void installFormAccessibleFactory() {
    static const bool kInstalled = [] {
        QAccessible::installFactory(formAccessibleFactory);
        return true;
    }();
    (void)kInstalled;
}

void nameForAssistiveTechnology(const TForm1& form) {
    for (const layout::CaptionOf& c : layout::captionsOf(form)) {
        c.caption->setBuddy(c.control);
        // Qt names a drop-down list by its current item, not by its caption.
        c.control->setAccessibleName(c.caption->text());
    }
    for (const layout::SpokenName& n : layout::spokenNamesOf(form))
        n.control->setAccessibleName(QLatin1String(n.name));
}

void makeValueLabel(QLabel* label, const QColor& colour) {
    // Qt's own interface for labels would win over a factory; one registered for the label
    // first is the one Qt keeps.
    QAccessible::registerAccessibleInterface(new ValueLabelAccessible(label));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->hide();
}

// Orca 43 over Qt 6.4's bridge hears no value from a list that cannot be edited: it looks for the
// selected item through an interface the bridge does not offer, and the list's name is its
// caption's through the label relation. The item shown is the list's description too, which Orca
// speaks after the caption; and opened, the list tells its current item as focused after the
// popup's own focus, which alone says only "List with 1 item".
void speakListValue(QComboBox* list) {
    const auto describe = [list] { list->setAccessibleDescription(list->currentText()); };
    describe();
    QObject::connect(list, &QComboBox::currentTextChanged, list, describe);
    QObject::connect(qApp, &QApplication::focusChanged, list, [list](QWidget*, QWidget* now) {
        QAbstractItemView* popup = list->view();
        if (now != popup || !QAccessible::isActive())
            return;
        QMetaObject::invokeMethod(
            popup,
            [popup] {
                if (!popup->hasFocus() || !popup->currentIndex().isValid())
                    return;
                // The item's place among the popup's children: a list view has no headers.
                QAccessibleEvent focus(popup, QAccessible::Focus);
                focus.setChild(popup->currentIndex().row());
                QAccessible::updateAccessibility(&focus);
            },
            Qt::QueuedConnection);
    });
}

QLabel* makePicture(QWidget* parent, const QString& resource) {
    auto* picture = new QLabel(parent);
    picture->setPixmap(QPixmap(resource));
    picture->setScaledContents(true);
    picture->setAlignment(Qt::AlignCenter);
    return picture;
}

} // namespace

TForm1::TForm1(QWidget* parent, QString endpointPrefix, halvo::net::CallOptions callOptions)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      FEndpointPrefix(endpointPrefix.isNull() ? defaultEndpointPrefix()
                                              : std::move(endpointPrefix)),
      FCallOptions(std::move(callOptions)) {
    // The caption follows the project's version, so that a release changes it in one place.
    setWindowTitle(QStringLiteral("Halvo API Tester [ v%1 ] - 1401.12.04")
                       .arg(QString::fromLatin1(build::kVersion)));
    setFixedSize(layout::kClientWidth, layout::kClientHeight);
    setLayoutDirection(Qt::LeftToRight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);

    installFormAccessibleFactory();
    createControls();
    setUpGrid();
    placeControls();
    nameForAssistiveTechnology(*this);
    setUpTabOrder();
    connectHandlers();
    connectCallDetails();
    setUpWatch();
    JSONTreeView1->installEventFilter(this);
    followMemoCover();

    // The explanation lies in the status labels' descriptions and tooltip, which no key
    // reaches without changing the design's tab order: a key of the window speaks it where
    // the focus is, and the button that starts a call says which key.
    auto* explain = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this);
    explain->setContext(Qt::WindowShortcut);
    // It also brings up the call details beside the window, without taking the focus from
    // where the user is (what was said is what was asked for); the details' menu items and
    // the status line open them with the keyboard in them.
    connect(explain, &QShortcut::activated, this, [this] {
        openCallDetails(false);
        speakExplanation();
    });
    Btn_CallApi->setAccessibleDescription(texts::explanationKeyHint());

    FBusySpoken = new QTimer(this);
    FBusySpoken->setSingleShot(true);
    FBusySpoken->setInterval(kBusySpokenAfterMs);
    connect(FBusySpoken, &QTimer::timeout, this, [this] {
        if (!FCallProgress->isHidden())
            FAnnouncer->announce(FCallProgress->text());
    });
}

TForm1::~TForm1() {
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::createControls() {
    Btn_CallApi = new QPushButton(QStringLiteral("Call WebAPI"), this);
    Btn_CallApi->setAutoDefault(true);
    Btn_CallApi->setDefault(true);
    Edt_BaseURL = new QLineEdit(this);
    Mem_Result = new TResultMemo(this);
    Lbl_IndyVersionCaption = makeLabel(this, QStringLiteral("Indy Version: "));
    JSONTreeView1 = new TJSONTreeView(this);
    halvo::find::attachFindBar(*JSONTreeView1);
    JSONDocument1 = new TJSONDocument(this);
    Cmb_APIs = new QComboBox(this);
    Label1 = makeLabel(this, QStringLiteral("API:"));
    Label2 = makeLabel(this, QStringLiteral("URL:"));
    Label3 = makeLabel(this, QStringLiteral("Token:"));
    Edt_Token = new QLineEdit(this);
    Lbl_IndyVersion = makeLabel(this, QStringLiteral("10.0.5"));
    Lbl_HttpStatusCaption = makeLabel(this, QStringLiteral("HTTP Status:"));
    Lbl_HttpStatus = makeLabel(this, QStringLiteral("200 OK"));
    Grd_Results = new TAdvColumnGrid(this);
    Lbl_TotalRowsCaption = makeLabel(this, QStringLiteral("Total Rows:"));
    Lbl_TotalRows = makeLabel(this, QStringLiteral("20"));
    Image1 = makePicture(this, QStringLiteral(":/halvo/api-sign.png"));
    Image2 = makePicture(this, QStringLiteral(":/halvo/gold-bars.png"));
    FCallProgress = new TCallProgressStrip(this);
    FAnnouncer = new TAnnouncer(this);

    makeValueLabel(Lbl_IndyVersion, QColor(0, 128, 0));
    makeValueLabel(Lbl_HttpStatus, QColor(0, 0, 255));
    makeValueLabel(Lbl_TotalRows, QColor(0, 0, 0));

    Cmb_APIs->setEditable(false);
    Cmb_APIs->addItem(serviceListItem());
    Cmb_APIs->setCurrentIndex(0);
    speakListValue(Cmb_APIs);

    JSONTreeView1->setIndent(19);
    JSONTreeView1->setVisibleChildrenCounts(true);
    JSONTreeView1->setVisibleByteSizes(false);

    // The tree view lies over the memo, so the memo shows only while the tree is hidden.
    JSONTreeView1->raise();

    // The controls take their names from the table of places; the document is the one
    // component that has no place.
    JSONDocument1->setObjectName(QStringLiteral("JSONDocument1"));

    for (QWidget* passive : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2),
                             static_cast<QWidget*>(Label3), static_cast<QWidget*>(Image1),
                             static_cast<QWidget*>(Image2)})
        passive->setFocusPolicy(Qt::NoFocus);
}

void TForm1::setUpGrid() {
    Grd_Results->setColumns(ratesGridColumns());
    Grd_Results->setFixedRowHeight(22);
    Grd_Results->setFixedColWidth(40);
    Grd_Results->setDefaultRowHeight(22);
    Grd_Results->setPrimaryColor(kBandPrimary);
    Grd_Results->setSecondaryColor(kBandSecondary);
    Grd_Results->setLayoutDirection(Qt::LeftToRight);
}

void TForm1::placeControls() {
    for (const layout::ControlPlace& place : layout::controlsOf(*this)) {
        QWidget* const control = place.control;
        control->setObjectName(QLatin1String(place.name));
        if (place.width == 0) {
            control->adjustSize();
            control->move(place.left, place.top);
        } else {
            control->setGeometry(place.left, place.top, place.width, place.height);
        }
    }
    FCallProgress->setObjectName(QStringLiteral("CallProgress"));
    FCallProgress->setGeometry(layout::callProgressPlace(
        Mem_Result->geometry(), Mem_Result->frameWidth(), TCallProgressStrip::kHeight));
}

void TForm1::setUpTabOrder() {
    QWidget* const order[] = {Btn_CallApi, Edt_BaseURL, Mem_Result, JSONTreeView1,
                              Cmb_APIs,    Edt_Token,   Grd_Results};
    for (QWidget* control : order)
        control->setFocusPolicy(Qt::StrongFocus);
    // Tab walks the window's controls; neither the memo (which would insert a tab character)
    // nor the grid (which would move from cell to cell) keeps it.
    Mem_Result->setTabChangesFocus(true);
    Grd_Results->setTabKeyNavigation(false);
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TForm1::followMemoCover() {
    // A control that cannot be seen must not take the keyboard: Tab would stop on nothing
    // visible, and Ctrl+A and a key would wipe the reply with no one seeing it. Read-only too,
    // so that nothing else (a drop, assistive technology) edits it unseen.
    const bool covered = !JSONTreeView1->isHidden();
    Mem_Result->setFocusPolicy(covered ? Qt::NoFocus : Qt::StrongFocus);
    Mem_Result->setReadOnly(covered);
    // The focus would otherwise stay where no one can see it: it goes to what now lies on top.
    if (covered && focusWidget() == Mem_Result)
        JSONTreeView1->setFocus(Qt::OtherFocusReason);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // ShowToParent and HideToParent follow the tree's own visibility, not the window's, so
    // that hiding or closing the window does not read as the tree uncovering the memo.
    if (watched == JSONTreeView1 &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        followMemoCover();
    if (watched == Lbl_HttpStatus || watched == Lbl_HttpStatusCaption) {
        const auto* key =
            event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
        if (event->type() == QEvent::MouseButtonDblClick ||
            (key && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))) {
            openCallDetails();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::connectHandlers() {
    connect(Btn_CallApi, &QPushButton::clicked, this,
            [this] { guardHandler([this] { Btn_CallApiClick(); }); });
    connect(Cmb_APIs, &QComboBox::currentIndexChanged, this,
            [this] { guardHandler([this] { Cmb_APIsChange(); }); });
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt's styles draw the focus frame only once the keyboard has moved the focus, and a window
    // forgets that when it is shown; a user who has not pressed Tab yet, or who last used the
    // mouse, must still see where a key will go.
    setAttribute(Qt::WA_KeyboardFocusChange);
    if (event->spontaneous())
        return;
    if (!FCentred) {
        // Centred on the area of all monitors together, once, when first shown.
        FCentred = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect desktop = screen->virtualGeometry();
            QRect frame = frameGeometry();
            frame.moveCenter(desktop.center());
            move(frame.topLeft());
        }
    }
    guardHandler([this] { FormShow(); });
}

void TForm1::closeEvent(QCloseEvent* event) {
    callWatch().stop(TCallWatch::StopReason::WindowClosed);
    if (FCommandDepth > 0) {
        // A command is running: its request is cancelled, so that the command ends at once
        // without showing anything of it; then the window closes.
        FClosePending = true;
        interruptWaits();
        if (FCallCancel)
            FCallCancel->cancel();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::cancelCall() {
    if (FCommandDepth == 0)
        return;
    FCancelRequested = true;
    interruptWaits();
    if (FCallCancel)
        FCallCancel->cancel();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    // Escape that no control took: while a command runs it cancels the call (a key pressed on
    // the window itself during the request is taken before it is held: see runOffGuiThread);
    // otherwise it does nothing, as before.
    if (event->key() == Qt::Key_Escape &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && FCommandDepth > 0) {
        event->accept();
        cancelCall();
        return;
    }
    // Btn_CallApi is the window's default button, as in a dialog: Enter that a line edit passes
    // on (it has emitted returnPressed and ignored the key) presses it, once. The button takes
    // Enter itself when it has the focus (autoDefault).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QWidget* const focused = focusWidget();
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        (focused == Edt_Token || focused == Edt_BaseURL) && Btn_CallApi->isEnabled() &&
        Btn_CallApi->isVisible()) {
        event->accept();
        Btn_CallApi->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::FormShow() {
    ResetControls();
    Cmb_APIsChange();
}

void TForm1::ResetControls() {
    {
        const QSignalBlocker quiet(Cmb_APIs); // setting the index must not run Cmb_APIsChange
        Cmb_APIs->setCurrentIndex(0);
    }
    Edt_Token->clear();
    Edt_BaseURL->clear();
    Mem_Result->Clear();
    Grd_Results->ClearNormalCells();
    Grd_Results->setRowCount(2);
    Grd_Results->setCellInt(QStringLiteral("Col_Row"), 1, 1);
    Grd_Results->setPrimaryColor(kBandPrimary);
    Grd_Results->setSecondaryColor(kBandSecondary);
    Grd_Results->setOutdated(QString());
    FRatesTime = QTime();
    Mem_Result->markCurrent();
    FMemoCallTime.clear();
}

void TForm1::Cmb_APIsChange() {
    Edt_BaseURL->setText(GetApiUrl(Cmb_APIs->currentIndex()));
}

QString TForm1::GetApiUrl(int itemIndex) const {
    return buildApiUrl(itemIndex, Edt_Token->text(), FEndpointPrefix);
}

} // namespace halvo::app
