/*
 * Checks when an update is offered and how its program is started. The first case writes the
 * machine setting, sees the answer of LookForUpdate turn from false to true, and then clicks both
 * buttons of the prompt. The second puts a recorder in place of the program starter, so nothing is
 * launched.
 */
#include "tests/TempFolder.h"
#include "app/LiveUpdate.h"

#include "platform/Paths.h"
#include "platform/Registry.h"
#include "tests/core/GuiTestApp.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(LiveUpdate, AnUpdateIsOfferedOnlyWhenTheMachineSettingsNameOne)
{
    GuiTestApp();
    const TTempHome home("hv-update");
    EXPECT_FALSE(LookForUpdate("Corvane"));
    {
        TRegistry reg(HKEY_LOCAL_MACHINE, raInstall);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Orvel\\Halvern\\2.0\\Common", true));
        reg.WriteString("Live Update", "2.0.1");
    }
    EXPECT_TRUE(LookForUpdate("Corvane"));
    EXPECT_FALSE(LookForUpdate(""));

    TLiveUpdateForm prompt;
    EXPECT_EQ(prompt.findChild<QLabel*>("Label1")->text(), "Status: A new version is available to download");
    auto* yes = prompt.findChild<QPushButton*>("Button2");
    ASSERT_TRUE(yes);
    EXPECT_TRUE(yes->isDefault());
    yes->click();
    EXPECT_EQ(prompt.result(), QDialog::Accepted);
    prompt.findChild<QPushButton*>("Button1")->click();
    EXPECT_EQ(prompt.result(), QDialog::Rejected);
}

TEST(LiveUpdate, TakingTheUpdateStartsTheUpdateProgramBesideThisOne)
{
    QStringList started;
    bool answer = true;
    SetProgramStarter([&](const QString& program, const QStringList& args) {
        started << program;
        EXPECT_TRUE(args.isEmpty());
        return answer;
    });
    EXPECT_TRUE(StartLiveUpdate());
    // The recorder notes the program before it answers, so the refused start is in the list too:
    // two calls, two equal entries below.
    answer = false;
    EXPECT_FALSE(StartUpdateProgram()) << "a program that cannot start is reported";
    SetProgramStarter(nullptr);
    EXPECT_EQ(started, QStringList(2, QString::fromStdString(ProgramDir() + "update")));
}

} // namespace
