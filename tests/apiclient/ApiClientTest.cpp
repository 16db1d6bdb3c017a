// The outside program in C against a host: the test feed behind the API
// server on a free port. The program drives the feed through its standard
// streams and reports its own checks.
#include "../core/ApiFeed2Double.h"
#include "../feedkit/TestFeedPlugin.h"

#include "core/ApiServer.h"
#include "core/FeedRegistry.h"

#include <QProcess>

namespace {

TEST(ApiClient, TheCProgramGetsEveryKindOfAnswerFromAHost)
{
    TestApplication();
    TTestFeedPlugin plugin;
    TApiFeed2Double feed(plugin.Feed);
    RegisterDataFeed(&feed);
    {
        TClientApiListener server(FindDataFeed(plugin.Name()), 0);
        QProcess program;
        program.setProgram(HV_CORVAPI_C_TEST);
        program.setArguments({QString::number(server.Port())});
        program.start();
        ASSERT_TRUE(program.waitForStarted());
        QByteArray out;
        const bool ended = WaitFor(
            [&] {
                while (program.canReadLine()) {
                    const QByteArray line = program.readLine().trimmed();
                    out += line + '\n';
                    if (line.startsWith("FEED ")) {
                        plugin.Command(line.mid(5).toStdString());
                        plugin.Settle();
                        program.write("OK\n");
                    }
                }
                return program.state() == QProcess::NotRunning;
            },
            60000);
        out += program.readAllStandardOutput();
        const QByteArray errors = program.readAllStandardError();
        ASSERT_TRUE(ended) << out.toStdString() << errors.toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
        EXPECT_TRUE(out.contains("PASS\n")) << out.toStdString() << errors.toStdString();
    }
    UnregisterDataFeed(&feed);
}

} // namespace
