#include "app/ProfileCommands.h"

#include "app/MainForm.h"
#include "app/WindowCommands.h"
#include "app/WorkspaceTabs.h"
#include "core/Symbols.h"
#include "core/WindowHelpers.h"
#include "core/Workspace.h"
#include "marketui/ActivityProfileForm.h"

namespace {

bool Running(TMainForm& m)
{
    return !m.TerminateRequested();
}

template <class T> T* Active(TMainForm& m)
{
    return Running(m) ? qobject_cast<T*>(m.ActiveMdiChild()) : nullptr;
}

// The lookup first; on OK the window, its properties, then the symbol. A
// cancelled dialog closes the new window.
void NewActivityProfile(TMainForm& m)
{
    TSymbols symbols;
    if (!m.LookupSymbols(symbols) || symbols.Count() == 0)
        return;
    if (!m.GetActiveWorkspace())
        m.Tabs().NewWorkspace();
    const TWorkspaceWindowClass cls{"TActivityProfileForm",
                                    [](QWidget* owner) -> QWidget* { return new TActivityProfileForm(owner); }};
    auto* form = static_cast<TActivityProfileForm*>(m.CreateWorkspaceWindow(cls));
    if (!form)
        return;
    if (form->ShowProperties())
        form->AddSymbols(symbols);
    else if (QWidget* frame = WindowFrame(form))
        frame->close();
}

} // namespace

void RegisterProfileWindows()
{
    TActivityProfileForm::Register();
    RegisterWindowCommand("actNewActivityProfile", {"New Activity Profile...", NewActivityProfile,
                                                    [](TMainForm& m) { return Running(m) && m.CanLookupSymbols(); }});
    RegisterWindowCommand("Format Activity Profile...",
                          {"Format Activity Profile...",
                           [](TMainForm& m) {
                               if (auto* form = Active<TActivityProfileForm>(m))
                                   form->ShowProperties();
                           },
                           [](TMainForm& m) { return Active<TActivityProfileForm>(m) != nullptr; }});
}
