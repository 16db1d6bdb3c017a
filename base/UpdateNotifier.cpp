#include "base/UpdateNotifier.h"

void TUpdateNotifier::AddListener(std::shared_ptr<IUpdateListener> listener)
{
    if (listener)
        FListeners.push_back(std::move(listener));
}

void TUpdateNotifier::RemoveListener(IUpdateListener* listener)
{
    for (auto it = FListeners.begin(); it != FListeners.end(); ++it)
        if (it->get() == listener) {
            FListeners.erase(it);
            return;
        }
}

void TUpdateNotifier::Notify()
{
    // A copy, so that a listener that removes itself (or another) is safe.
    const auto listeners = FListeners;
    for (const auto& l : listeners)
        l->UpdateNotify();
}
