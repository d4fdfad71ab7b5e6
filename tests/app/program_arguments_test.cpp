// The real program started with Qt's own command-line options: it must read none of them.
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#ifndef HALVO_PROGRAM_PATH
#error "HALVO_PROGRAM_PATH names the program under test"
#endif

namespace {

// Qt would end the program at once for an unknown platform plugin named by -platform; a program
// that reads no arguments starts on the platform of its environment and keeps running.
TEST(ProgramArgumentsTest, QtOptionsAreNotRead) {
    const QStringList arguments[] = {
        {QStringLiteral("-platform"), QStringLiteral("no-such-platform")},
        {QStringLiteral("-platform"), QStringLiteral("no-such-platform"),
         QStringLiteral("-reverse"), QStringLiteral("-qwindowtitle"), QStringLiteral("Other"),
         QStringLiteral("-style"), QStringLiteral("no-such-style")},
    };
    for (const QStringList& args : arguments) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(HALVO_PROGRAM_PATH), args);
        ASSERT_TRUE(program.waitForStarted(10000));
        // Still running after two seconds: the window is up and waiting for the user.
        EXPECT_FALSE(program.waitForFinished(2000))
            << "ended with " << program.exitCode() << ": " << program.readAll().toStdString();
        program.kill();
        program.waitForFinished(5000);
    }
}

} // namespace
