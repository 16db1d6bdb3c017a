/*
 * Answers the calls that plug-ins make to the host by passing them to the main data module. Calls
 * that show something first copy their text into a std::string held by a closure, because the
 * caller's pointer may be gone when a posted closure runs. The main window is looked up inside the
 * closure, and the call does nothing when there is none. The chosen symbols stay stored between
 * calls under their own lock.
 */
#include "core/host/HostServices.h"

#include "core/MainDataModule.h"
#include "core/MainWindowLink.h"
#include "core/Symbols.h"
#include "core/UserPrompts.h"
#include "platform/HandleTable.h"
#include "platform/Messages.h"
#include "platform/Translator.h"

#include <QCoreApplication>

namespace {

std::string Text(const char* text)
{
    return text ? std::string(text) : std::string();
}

} // namespace

TMainHost::TMainHost(TMainDataModule& module) : FModule(module) {}
TMainHost::~TMainHost() = default;

HRESULT TMainHost::QueryInterface(const TGUID& iid, void** obj)
{
    // The casts matter: the two base interfaces lie at different addresses within the object, so
    // each caller must get the pointer that belongs to the interface it asked for.
    if (iid == IDataFeedHost::IID) {
        *obj = static_cast<IDataFeedHost*>(this);
        return S_OK;
    }
    if (iid == IHalvernApplication::IID) {
        *obj = static_cast<IHalvernApplication*>(this);
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

void TMainHost::AddJournalMessage(IDataFeed* feed, const char* text, uint16_t kind)
{
    // The caption is asked on the caller's thread, inside its call, so no
    // posted line ever calls a feed.
    const char* caption = feed ? feed->GetCaption() : nullptr;
    const std::string body = Text(text);
    // Kind 3 goes to an error prompt without the caption. Other kinds become a journal line:
    // caption "Feed" and text "down" give "Feed : down", and without a caption the text stands
    // alone.
    if (kind == 3) {
        RunOnGui([this, body] { FModule.Prompts().ShowError(body); });
        return;
    }
    const std::string line = caption ? Text(caption) + " : " + body : body;
    RunOnGui([this, line, kind] { FModule.AddJournalMessage(line, static_cast<uint8_t>(kind & 0xFF)); });
}

uint8_t TMainHost::RequestTerminate(const char* reason)
{
    // Called directly on the caller's thread, so the request does not wait for the warning to be
    // shown.
    FModule.RequestTerminate();
    const std::string text = reason ? std::string(reason) : Translate("TMainDataModule", "Unknown Error");
    RunOnGui([this, text] { FModule.Prompts().ShowWarning(text); });
    return 1;
}

HWND TMainHost::GetApplicationHandle()
{
    return HandleOfObject(QCoreApplication::instance());
}

uint16_t TMainHost::EnableTimeSync()
{
    RunOnGui([this] { FModule.EnableTimeSync(); });
    return 0;
}

void TMainHost::SetConnected(bool connected)
{
    RunOnGui([this, connected] {
        if (IMainWindowLink* w = FModule.MainWindow())
            w->SetConnectionPane(connected, Translate("TMainDataModule", connected ? "Connected" : "Diconnected"));
    });
}

IDataFeed* TMainHost::GetOnlineDataFeed()
{
    return FModule.OnlineFeed();
}

HWND TMainHost::GetMainWindowHandle()
{
    return FMainWindowHandle.load();
}

void TMainHost::SetMainWindowHandle(HWND handle)
{
    FMainWindowHandle = handle;
}

int32_t TMainHost::LoadSymbolList()
{
    int32_t count = 0;
    // Captures by reference, which is valid because both paths below finish the closure before
    // this method returns. The lock is taken only after LookupSymbols has returned, so other
    // threads can still read the old list meanwhile. Without a window or a choice the count is 0,
    // but the old list is replaced all the same.
    auto run = [&] {
        auto symbols = std::make_unique<TSymbols>();
        IMainWindowLink* w = FModule.MainWindow();
        const bool chosen = w && w->LookupSymbols(*symbols);
        count = chosen ? symbols->Count() : 0;
        std::lock_guard lock(FSymbolsLock);
        FChosenSymbols = std::move(symbols);
    };
    if (IsMainThread())
        run();
    else
        Synchronize(run);
    return count;
}

const char* TMainHost::GetSymbolIdent(int32_t index)
{
    std::lock_guard lock(FSymbolsLock);
    // With three symbols, 0 to 2 give a text and 3 gives nullptr, so a caller can also walk the
    // list until nullptr.
    if (!FChosenSymbols || index < 0 || index >= FChosenSymbols->Count())
        return nullptr;
    return FChosenSymbols->GetItem(index).Ident.c_str();
}

void TMainHost::FreeSymbolList()
{
    std::lock_guard lock(FSymbolsLock);
    FChosenSymbols.reset();
}

void TMainHost::SetHint(HICON icon, const char* text)
{
    RunOnGui([this, icon, t = Text(text)] {
        if (IMainWindowLink* w = FModule.MainWindow()) {
            w->SetHintPane(t);
            w->SetPluginIcon(icon);
        }
    });
}

void TMainHost::SetStatusText(const char* text)
{
    RunOnGui([this, t = Text(text)] {
        if (IMainWindowLink* w = FModule.MainWindow())
            w->SetStatusPane(t);
    });
}

void TMainHost::RunOnGui(std::function<void()> fn)
{
    FModule.RunOnGui(std::move(fn));
}
