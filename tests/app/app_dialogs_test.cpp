#include "app_dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>

#include <stdexcept>
#include <vector>

namespace halvo::app {
namespace {

TEST(ApplicationTitleTest, FileNameWithoutFolderAndExtensionLowerAfterFirst) {
    struct Case {
        const char* name;
        QString path;
        QString expected;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("/usr/bin/halvo-api-tester"), QStringLiteral("halvo-api-tester")},
        {"capitals", QStringLiteral("/opt/Halvo/HalvoApiTester"), QStringLiteral("Halvoapitester")},
        {"firstDotOn", QStringLiteral("C:/Tools/Project1.Release.exe"), QStringLiteral("Project1")},
        {"upperFirstKept", QStringLiteral("APITESTER.EXE"), QStringLiteral("Apitester")},
        {"oneLetter", QStringLiteral("/bin/X.bin"), QStringLiteral("X")},
        {"leadingDot", QStringLiteral("/bin/.hidden"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applicationTitleFor(c.path), c.expected);
    }
    EXPECT_EQ(applicationTitle(), QStringLiteral("app_tests"));
}

TEST(ErrorBoxTextTest, FullStopOnlyAfterCharactersAboveIt) {
    struct Case {
        const char* name;
        QString message;
        QString expected;
    };
    const Case cases[] = {
        {"letter", QStringLiteral("Invalid class typecast"),
         QStringLiteral("Invalid class typecast.")},
        {"fullStop", QStringLiteral("Done."), QStringLiteral("Done.")},
        {"space", QStringLiteral("Ends in space "), QStringLiteral("Ends in space ")},
        {"comma", QStringLiteral("a,"), QStringLiteral("a,")},
        {"slash", QStringLiteral("a/"), QStringLiteral("a/.")},
        {"digit", QStringLiteral("Error 404"), QStringLiteral("Error 404.")},
        {"persian", QString::fromUtf16(u"\u062e\u0637\u0627"),
         QString::fromUtf16(u"\u062e\u0637\u0627.")},
        {"empty", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorBoxText(c.message), c.expected);
    }
}

struct RecordedBox {
    BoxKind kind;
    QString caption;
    QString text;
};

class BoxRecorder {
public:
    BoxRecorder() {
        setBoxHookForTesting([this](BoxKind kind, const QString& caption, const QString& text) {
            boxes.push_back({kind, caption, text});
        });
    }
    ~BoxRecorder() { setBoxHookForTesting({}); }
    std::vector<RecordedBox> boxes;
};

TEST(GuardHandlerTest, ExceptionBecomesTheErrorBoxAndGoesNoFurther) {
    BoxRecorder recorder;
    guardHandler([] { throw std::runtime_error("Invalid class typecast"); });
    guardHandler([] { throw 42; });
    guardHandler([] {});
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(recorder.boxes[0].caption, QStringLiteral("app_tests"));
    EXPECT_EQ(recorder.boxes[0].text, QStringLiteral("Invalid class typecast."));
    EXPECT_EQ(recorder.boxes[1].text, QStringLiteral("Unknown exception."));
}

// The real box: modal, error icon, one OK button, the title as caption, plain text.
TEST(ErrorBox, RealBoxHasErrorIconOneOkButtonAndPlainText) {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, qApp, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = static_cast<int>(box->buttons().size());
        format = box->textFormat();
        box->accept();
    });
    showErrorBox(QStringLiteral("<b>bold</b> reply"));
    EXPECT_EQ(caption, QStringLiteral("app_tests"));
    EXPECT_EQ(text, QStringLiteral("<b>bold</b> reply."));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(format, Qt::PlainText);
}

// A message can quote what a server sent: its controls reach the box as marks.
TEST(ErrorBox, ShowsControlsAsMarks) {
    QString shown;
    setBoxHookForTesting([&](BoxKind, const QString&, const QString& text) { shown = text; });
    showErrorBox(QStringLiteral("price \u202E0001\u202C\tx"));
    setBoxHookForTesting({});
    EXPECT_EQ(shown.toStdU16String(),
              std::u16string(u"price \u27E8RLO\u27E90001\u27E8PDF\u27E9\u27E8HT\u27E9x."));
}

} // namespace
} // namespace halvo::app
