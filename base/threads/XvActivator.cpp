/*
 * Runs OnExecute from a message posted to its own window, so Loaded and PostExecute return without
 * waiting for it.
 */
#include "base/threads/XvActivator.h"

#include "platform/Messages.h"

namespace {
QEvent::Type ActivatorMessage()
{
    static const QEvent::Type t = RegisterWindowMessage("TXvActivator");
    return t;
}
} // namespace

TXvActivator::TXvActivator(QObject* owner) : QObject(owner), FWindow(std::make_unique<TMessageReceiver>())
{
    FWindow->SetHandler(ActivatorMessage(), [this](TMessage&) {
        // Tested on delivery, so a handler assigned after PostExecute but before then still runs.
        if (OnExecute)
            OnExecute(this);
    });
}

TXvActivator::~TXvActivator() = default;

void TXvActivator::Loaded()
{
    if (ExecuteOnCreate)
        PostExecute();
}

void TXvActivator::PostExecute()
{
    FWindow->PostMessage(ActivatorMessage());
}
