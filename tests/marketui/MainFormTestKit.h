#pragma once
// The fixture of the main-window command tests of the market windows: the
// main data module and a main window whose symbol lookup answers a script.
#include "app/MainForm.h"
#include "app/WindowCommands.h"
#include "core/MainDataModule.h"
#include "core/Symbols.h"
#include "core/TimeSyncService.h"
#include "core/UserPrompts.h"
#include "tests/marketui/MarketTestKit.h"

#include <QAction>
#include <memory>
#include <vector>

class TSilentPrompts : public IUserPrompts {
public:
    void ShowError(const std::string&) override {}
    void ShowWarning(const std::string&) override {}
    bool Confirm(const std::string&) override { return true; }
};

// The main window with a scripted lookup.
class TLookupMainForm : public TMainForm {
public:
    using TMainForm::TMainForm;
    bool CanLookupSymbols() const override { return true; }
    bool LookupSymbols(TSymbols& symbols) override
    {
        for (const TSymbol& s : Answer)
            symbols.Add() = s;
        return !Answer.empty();
    }
    TFrameAnswer AskYesNoCancel(const std::string&) override { return faNo; }
    std::vector<TSymbol> Answer;
};

class MainFormTest : public MarketWindowTest {
protected:
    // register makes the commands of the windows under test, before the
    // main window is made (as the program does).
    explicit MainFormTest(void (*registerCommands)())
    {
        registerCommands();
        TMainDataModuleOptions options;
        options.Prompts = &Prompts;
        options.BuildNumber = 1;
        options.CreateTimeSync = [](TMainDataModule&) { return std::unique_ptr<ITimeSyncService>(); };
        Module = std::make_unique<TMainDataModule>(std::move(options));
        EXPECT_TRUE(ProcessUntil([&] { return Module->Activated(); }));
        Form = std::make_unique<TLookupMainForm>(*Module, QStringList{});
        Form->show();
        EXPECT_TRUE(ProcessUntil([&] { return Form->DeferredStartDone(); }));
    }
    ~MainFormTest() override
    {
        Form.reset();
        Module.reset();
    }
    // Runs a command as the menu does, once its rule has been evaluated.
    bool Run(const char* name)
    {
        Form->UpdateWindowCommands();
        QAction* a = Form->Command(name);
        if (!a->isEnabled())
            return false;
        a->trigger();
        QCoreApplication::processEvents();
        return true;
    }
    template <class T> std::vector<T*> Windows()
    {
        std::vector<T*> found;
        for (QWidget* w : Form->MdiChildren())
            if (auto* t = qobject_cast<T*>(w))
                found.push_back(t);
        return found;
    }
    TSilentPrompts Prompts;
    std::unique_ptr<TMainDataModule> Module;
    std::unique_ptr<TLookupMainForm> Form;
};
