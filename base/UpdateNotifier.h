#pragma once
// Listeners told of a change: the notifier keeps each listener alive until it
// is removed and calls them in the order they were added.
#include <memory>
#include <vector>

class IUpdateListener {
public:
    virtual void UpdateNotify() = 0;

protected:
    ~IUpdateListener() = default;
};

// Holds a reference to each listener until it is removed or the notifier dies.
class TUpdateNotifier {
public:
    void AddListener(std::shared_ptr<IUpdateListener> listener);
    void RemoveListener(IUpdateListener* listener);
    // Calls every listener in list order; a listener may add or remove
    // listeners while it is called.
    void Notify();
    int Count() const { return static_cast<int>(FListeners.size()); }

private:
    std::vector<std::shared_ptr<IUpdateListener>> FListeners;
};
